// The tooltip's statistics line for the runs a user meets: nothing yet,
// nothing back, one reply, a normal run with a loss.
#include "insight/StatisticsLine.h"
#include "insight/ProbeWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr double kLost = -1;

insight::ProbeStatistics statisticsOf(const std::vector<double>& rtts) {
  insight::ProbeWindow window;
  std::int64_t t = 0;
  for (double rtt : rtts) {
    window.add({t, t, rtt != kLost, rtt == kLost ? 0 : rtt});
    t += 5000;
  }
  return window.lastProbes();
}

TEST(StatisticsLine, FiguresAndGaps) {
  struct Case {
    const char* name;
    std::vector<double> rtts;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"no probe yet", {}, "loss n/a \u00b7 avg n/a \u00b7 jitter n/a"},
      {"nothing came back", {kLost, kLost}, "loss 100.0 % \u00b7 avg n/a \u00b7 jitter n/a"},
      {"one reply has no jitter", {20}, "loss 0.0 % \u00b7 avg 20.0 ms \u00b7 jitter n/a"},
      // Jitter: |30-20| / 16 = 0.625 -> "0.6"; the loss skips no reply.
      {"a loss between two replies", {20, kLost, 30}, "loss 33.3 % \u00b7 avg 25.0 ms \u00b7 jitter 0.6 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(insight::statisticsLine(statisticsOf(c.rtts)), c.expected);
  }
}

TEST(StatisticsLine, CountsOnlyTheLastHundredProbes) {
  std::vector<double> rtts(50, kLost);
  rtts.insert(rtts.end(), 100, 10.0);
  EXPECT_EQ(insight::statisticsLine(statisticsOf(rtts)), "loss 0.0 % \u00b7 avg 10.0 ms \u00b7 jitter 0.0 ms");
}

}  // namespace
