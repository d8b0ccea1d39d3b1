/*
 * Turns SIGTERM and SIGINT into single bytes on a Unix socket pair: the handler writes to one end
 * and the event loop reads the other.
 */
#include "app/program/TerminationSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace app {
namespace {

// Index 0 is the end to read and index 1 is the handler's end; both are -1 until installed, and a
// later call returns the same pair.
int signalSocket[2] = {-1, -1};

void onTerminationSignal(int) {
  const int savedErrno = errno;
  const char byte = 1;
  // write may be called from a signal handler; a failed write on a full socket is ignored.
  [[maybe_unused]] const ssize_t n = ::write(signalSocket[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

int installTerminationSignalSocket() {
  if (signalSocket[0] >= 0) return signalSocket[0];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSocket) != 0) return -1;
  const int flags = ::fcntl(signalSocket[1], F_GETFL);
  ::fcntl(signalSocket[1], F_SETFL, flags | O_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  // With SA_RESTART, many calls interrupted by the signal go on instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  return signalSocket[0];
}

int terminationSignalWriteEnd() { return signalSocket[1]; }

}  // namespace app
