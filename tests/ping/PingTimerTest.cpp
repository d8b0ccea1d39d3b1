// The ping timer's period rules: the start-up order, what the interval box's
// texts do to a running timer, and the timer's 0..65535 ms range.
#include "ping/PingTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using ping::PingTimer;

class PingTimerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ping_timer_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) application = std::make_unique<QCoreApplication>(argc, argv);
  }
  static void TearDownTestSuite() { application.reset(); }

  // Runs the event loop for a while and counts the ticks that came.
  int ticksWithin(int ms) {
    int ticks = 0;
    auto connection = QObject::connect(&timer, &PingTimer::Timer, [&] { ++ticks; });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(connection);
    return ticks;
  }

  static std::unique_ptr<QCoreApplication> application;
  PingTimer timer;
};

std::unique_ptr<QCoreApplication> PingTimerTest::application;

TEST_F(PingTimerTest, LoadStartsWithThePeriodFromTheIntervalText) {
  timer.startWithPeriodText("5");
  EXPECT_TRUE(timer.isEnabled());
  EXPECT_EQ(timer.interval(), 5000);
  EXPECT_TRUE(timer.isFiring());
  EXPECT_EQ(ticksWithin(400), 0);  // the 250 ms start period was replaced before it ran out
}

TEST_F(PingTimerTest, LoadWithAnIntervalThatDoesNotConvertLeavesTheTimerSilent) {
  for (const char* text : {"abc", "", "0"}) {
    PingTimer fresh;
    fresh.startWithPeriodText(text);
    EXPECT_TRUE(fresh.isEnabled()) << text;
    EXPECT_EQ(fresh.interval(), 0) << text;
    EXPECT_FALSE(fresh.isFiring()) << text;
  }
}

TEST_F(PingTimerTest, IntervalTextChangesFollowTheSettingsWindowRules) {
  timer.startWithPeriodText("5");
  struct Case {
    const char* text;
    int interval;
    bool firing;
  };
  const Case cases[] = {
      {"0", 5000, true},     // "0" changes nothing
      {"", 5000, true},      // nor does deleting the text
      {"7", 7000, true},
      {"66", 7000, true},    // 66 000 ms is past the timer's range: refused
      {"65", 65000, true},
      {"-3", 65000, true},   // negative periods are refused as well
      {"abc", 0, false},     // letters stop the pinging ...
      {"2", 2000, true},     // ... until a number is typed
      {" 0", 0, false},      // only the exact text "0" is ignored
      {"1.5", 2000, true},   // whole seconds, halves to even
  };
  for (const Case& c : cases) {
    timer.applyPeriodText(c.text);
    EXPECT_EQ(timer.interval(), c.interval) << '"' << c.text << '"';
    EXPECT_EQ(timer.isFiring(), c.firing) << '"' << c.text << '"';
  }
}

TEST_F(PingTimerTest, RefusedIntervalsKeepThePreviousOne) {
  EXPECT_TRUE(timer.setInterval(65535));
  EXPECT_FALSE(timer.setInterval(65536));
  EXPECT_FALSE(timer.setInterval(-1));
  EXPECT_EQ(timer.interval(), 65535);
  EXPECT_TRUE(timer.setInterval(0));
  EXPECT_EQ(timer.interval(), 0);
}

TEST_F(PingTimerTest, EnabledTimerTicksAndADisabledOneDoesNot) {
  timer.setInterval(20);
  EXPECT_EQ(ticksWithin(150), 0);
  timer.setEnabled(true);
  EXPECT_GT(ticksWithin(150), 0);
  timer.setEnabled(false);
  EXPECT_EQ(ticksWithin(100), 0);
}

}  // namespace
