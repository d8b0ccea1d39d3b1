// "Process pending messages": lets other handlers run in the middle of a
// tick. The host decides what that means; by default it is the Qt event
// loop's processEvents, which needs no widgets.
#pragma once

#include <functional>

namespace ping {

using MessagePump = std::function<void()>;

// Processes pending events of the running QCoreApplication (nothing when
// there is none).
MessagePump qtMessagePump();

// Ends the program at once, dropping every window without its unload
// handling: what a failed network start-up does.
using EndProgram = std::function<void()>;
EndProgram endProgramAtOnce();

}  // namespace ping
