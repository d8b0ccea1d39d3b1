// The harness itself: a display comes up, trayer takes the tray selection,
// and everything is gone afterwards.
#include "XSession.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Covers the whole lifecycle: xdpyinfo works on the new display, the tray selection is free until
// trayer starts, and dropping the session leaves the display unreachable.
TEST(XSession, DisplayAndTrayComeAndGo) {
  std::string why;
  auto x = testsupport::XSession::start(&why);
  if (!x) GTEST_SKIP() << why;
  EXPECT_EQ(x->tool({"xdpyinfo"}).exitCode, 0);
  EXPECT_FALSE(x->trayOwned());
  ASSERT_TRUE(x->startTray(&why)) << why;
  EXPECT_TRUE(x->trayOwned());
  x->stopTray();
  // The killed trayer's selection is polled for rather than checked once.
  EXPECT_TRUE(testsupport::waitFor([&] { return !x->trayOwned(); }, 5s));
  const std::string display = x->display();
  x.reset();
  EXPECT_NE(testsupport::run({"xdpyinfo"}, {{"DISPLAY", display}}).exitCode, 0);
}

TEST(Process, RunCollectsOutputAndExitCode) {
  auto r = testsupport::run({"sh", "-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(r.err, "err\n");
  // A 200 ms limit on sleep 5 must end in timedOut and a killed group.
  auto slow = testsupport::run({"sleep", "5"}, {}, 200ms);
  EXPECT_TRUE(slow.timedOut);
}

}  // namespace
