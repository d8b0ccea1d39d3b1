// Termination signals (SIGTERM, SIGINT) turned into bytes on a socket, so the
// program ends from its event loop and never inside a signal handler.
#pragma once

namespace app {

// Installs the handler for SIGTERM and SIGINT and returns the end to watch
// for reading (one byte per signal), or -1 when the socket pair could not be
// made. The handler's end never blocks (a burst of signals that fills it
// loses only bytes that say the same thing) and the handler leaves errno as
// it found it, so the code it interrupted is not misled.
int installTerminationSignalSocket();

// The end the handler writes to (for tests), -1 before installation.
int terminationSignalWriteEnd();

}  // namespace app
