// "Where is the lag?": the target's health beside the gateway's decides.
#include "insight/LagVerdict.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using insight::Health;
using insight::LagVerdict;

// classifyLag names a place only when the target is slow or failing and the gateway's health is
// known: a failing gateway too points at the local network, a fine one beyond it; a fine target
// gives None whatever the gateway.
TEST(LagVerdict, TargetAndGatewayHealthGiveTheVerdict) {
  struct Case {
    Health target, gateway;
    LagVerdict expected;
  };
  const std::vector<Case> cases = {
      {Health::Fine, Health::Fine, LagVerdict::None},
      {Health::Fine, Health::SlowOrFailing, LagVerdict::None},  // nothing to explain
      {Health::Fine, Health::Unknown, LagVerdict::None},
      {Health::SlowOrFailing, Health::SlowOrFailing, LagVerdict::LocalNetwork},
      {Health::SlowOrFailing, Health::Fine, LagVerdict::BeyondYourNetwork},
      {Health::SlowOrFailing, Health::Unknown, LagVerdict::None},  // no gateway answer to compare with
      {Health::Unknown, Health::Fine, LagVerdict::None},
      {Health::Unknown, Health::SlowOrFailing, LagVerdict::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.target)) + "/" + std::to_string(static_cast<int>(c.gateway)));
    EXPECT_EQ(insight::classifyLag(c.target, c.gateway), c.expected);
  }
  // Each verdict has a readable text and a snake_case label; one of each is checked here.
  EXPECT_STREQ(insight::verdictText(LagVerdict::BeyondYourNetwork), "beyond your network");
  EXPECT_STREQ(insight::verdictLabel(LagVerdict::LocalNetwork), "local_network");
}

// A probe is slow from slowFrom on, 150 itself included, and a probe with no round trip counts as
// failing; 0 ms is fine.
TEST(LagVerdict, AProbeIsSlowWhereTheTrayTurnsYellow) {
  struct Case {
    std::optional<std::int32_t> rtt;
    std::int32_t slowFrom;
    Health expected;
  };
  const std::vector<Case> cases = {
      {149, 150, Health::Fine},          {150, 150, Health::SlowOrFailing}, {0, 150, Health::Fine},
      {std::nullopt, 150, Health::SlowOrFailing}, {99, 100, Health::Fine}, {100, 100, Health::SlowOrFailing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtt ? *c.rtt : -1);
    EXPECT_EQ(insight::probeHealth(c.rtt, c.slowFrom), c.expected);
  }
}

// The figures of a range as its health is judged from them.
insight::ProbeStatistics figures(std::size_t sent, std::size_t received, std::optional<double> p50) {
  insight::ProbeStatistics s;
  s.sent = sent;
  s.received = received;
  // Share of probes lost, in percent: 100 sent and 95 received gives 5; nothing sent gives 0
  // rather than dividing by zero.
  s.lossPercent = sent ? 100.0 * static_cast<double>(sent - received) / static_cast<double>(sent) : 0;
  s.p50Ms = p50;
  return s;
}

// rangeHealth fails a range at a median of slowFrom or more, or at 5 % loss but not at 4 %; an
// empty range is Unknown, and a range with every probe lost is failing without any median.
TEST(LagVerdict, ARangeIsSlowByItsMedianOrFailingByItsLoss) {
  struct Case {
    const char* name;
    insight::ProbeStatistics s;
    Health expected;
  };
  const std::vector<Case> cases = {
      {"nothing sent", figures(0, 0, std::nullopt), Health::Unknown},
      {"all lost", figures(3, 0, std::nullopt), Health::SlowOrFailing},
      {"median just fast", figures(100, 100, 149), Health::Fine},
      {"median slow", figures(100, 100, 150), Health::SlowOrFailing},
      {"loss just under the limit", figures(100, 96, 20), Health::Fine},
      {"loss at the limit", figures(100, 95, 20), Health::SlowOrFailing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(insight::rangeHealth(c.s, 150), c.expected);
  }
}


// A router that ignores echoes while a far, slow target answers through it
// says nothing about the local network.
TEST(LagVerdict, AGatewayThatAnswersNoEchoWhileTheTargetDoesIsUnknown) {
  // gatewayHealth also looks at the target: a gateway with every probe lost is Unknown while the
  // target replies, yet failing when the target is silent too; a gateway losing 10 % is failing
  // even with a 2 ms median.
  const insight::ProbeStatistics slowTarget = figures(100, 100, 300), deadTarget = figures(100, 0, std::nullopt);
  const insight::ProbeStatistics silentGateway = figures(100, 0, std::nullopt);
  EXPECT_EQ(insight::gatewayHealth(silentGateway, slowTarget, 150), Health::Unknown);
  EXPECT_EQ(insight::classifyLag(insight::rangeHealth(slowTarget, 150), insight::gatewayHealth(silentGateway, slowTarget, 150)),
            insight::LagVerdict::None);
  EXPECT_EQ(insight::gatewayHealth(silentGateway, deadTarget, 150), Health::SlowOrFailing) << "nothing comes back at all";
  EXPECT_EQ(insight::gatewayHealth(figures(100, 90, 2), slowTarget, 150), Health::SlowOrFailing) << "a lossy gateway";
}

}  // namespace
