// The termination signal handler: a signal becomes a byte for the event loop,
// and the handler neither blocks (even when nobody has read for a while) nor
// leaves errno changed for the code it interrupted.
#include "app/program/TerminationSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace {

TEST(TerminationSignals, SignalArrivesAsAByteAndAFullSocketNeitherBlocksNorTouchesErrno) {
  const int readEnd = app::installTerminationSignalSocket();
  ASSERT_GE(readEnd, 0);
  const int writeEnd = app::terminationSignalWriteEnd();

  ASSERT_EQ(::raise(SIGTERM), 0);
  pollfd watched{readEnd, POLLIN, 0};
  ASSERT_EQ(::poll(&watched, 1, 1000), 1);
  char byte = 0;
  ASSERT_EQ(::read(readEnd, &byte, 1), 1);

  // A blocking write end would hang the handler below, and the process with it.
  ASSERT_TRUE(::fcntl(writeEnd, F_GETFL) & O_NONBLOCK);
  // Nobody reads for a long time: the socket fills up.
  const char filler[512] = {};
  while (::write(writeEnd, filler, sizeof filler) > 0) {
  }
  ASSERT_EQ(errno, EAGAIN);
  for (const int signal : {SIGTERM, SIGINT}) {
    errno = EDOM;
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_EQ(errno, EDOM) << signal;  // the handler's failed write left it alone
  }
}

}  // namespace
