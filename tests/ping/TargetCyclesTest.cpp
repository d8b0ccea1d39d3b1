// The further targets' probes on a real probe engine: timed connects to
// listeners on loopback (no ICMP socket is needed for them), names looked up
// through a scripted service. Where each target's probe is placed in the
// period, and that each result comes back under its own target.
#include "LoopbackListener.h"
#include "ScriptedNetwork.h"

#include "ping/TargetCycles.h"
#include "platform/icmp/IpStatus.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ping::TargetCycles;
using ping::TargetProbe;
using ping::WatchedTarget;
using Clock = TargetCycles::Clock;

// Builds a TCP connect probe choice on the given port.
ping::ProbeChoice tcp(std::uint16_t port) { return {ping::ProbeChoice::Kind::Tcp, port}; }


// Runs TargetCycles on a real ProbeEngine under a Qt event loop. Name lookups go through the
// scripted network, and each reported result is collected together with its target.
class TargetCyclesTest : public ::testing::Test {
 protected:
  // argc and argv are static because QCoreApplication keeps referring to them while it lives. The
  // application is created only if none exists yet.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "target_cycles_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) application = std::make_unique<QCoreApplication>(argc, argv);
  }
  // Destroys the suite's application once every test has run.
  static void TearDownTestSuite() { application.reset(); }

  // Both names lead to the loopback. nowhere.test is deliberately not scripted, so looking it up
  // fails.
  void SetUp() override {
    network.hosts["loopback.test"] = "127.0.0.1";
    network.hosts["second.test"] = "127.0.0.1";
  }

  // The first target's timing comes from period and untilNextTick. Each result is appended to
  // results, so the fixture must outlive the returned object.
  std::unique_ptr<TargetCycles> cycles(std::chrono::milliseconds period, std::chrono::milliseconds untilNextTick) {
    return std::make_unique<TargetCycles>(
        network, engine, [=] { return TargetCycles::FirstTarget{period, untilNextTick}; },
        [] { return ping::EchoParameters{32, 0, 2000ms}; },
        [this](const WatchedTarget& target, const TargetProbe::Result& result) { results.push_back({target, result}); });
  }

  // Runs the loop until count results came (or a generous while passed).
  void waitForResults(std::size_t count) {
    QElapsedTimer clock;
    clock.start();
    // Each turn processes events for at most 20 ms, and 20000 ms bounds the wait. Callers then
    // assert the count themselves, so a stall fails an assertion instead of hanging.
    while (results.size() < count && clock.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  // Suite-wide, because Qt allows only one core application per process.
  static std::unique_ptr<QCoreApplication> application;
  ping_test::ScriptedNetwork network;
  platform::icmp::ProbeEngine engine;
  std::vector<std::pair<WatchedTarget, TargetProbe::Result>> results;
};

std::unique_ptr<QCoreApplication> TargetCyclesTest::application;

// With a 1000 ms period and four targets, the spacing is 250 ms. If the first tick is 400 ms away,
// the others fall at 650 and 900 ms, and at 1150 ms, which wraps by the period to 150 ms.
TEST_F(TargetCyclesTest, TargetsAreSpreadOverThePeriodAfterTheFirstTargetsTick) {
  const std::vector<WatchedTarget> three = {
      {"loopback.test", "a", tcp(1)}, {"second.test", "b", tcp(1)}, {"loopback.test", "c", tcp(2)}};
  struct Case {
    const char* what;
    std::chrono::milliseconds untilNextTick;
    std::vector<std::chrono::milliseconds> after;  // each departure after the setting, in order
  };
  // Four targets in all: the first at its tick, the others a quarter of the
  // period apart after it.
  const Case cases[] = {
      {"the first target ticked just now", 1000ms, {250ms, 500ms, 750ms}},
      {"its next tick is 400 ms away", 400ms, {650ms, 900ms, 150ms}},
      {"its tick is not known: from now", -1ms, {250ms, 500ms, 750ms}},
  };
  for (const Case& c : cases) {
    auto probes = cycles(1000ms, c.untilNextTick);
    // Taking the clock before and after setTargets brackets the moment each schedule was set. The
    // 1 ms slack covers rounding.
    const Clock::time_point before = Clock::now();
    probes->setTargets(three);
    const Clock::time_point after = Clock::now();
    const std::vector<Clock::time_point> departures = probes->departures();
    // departures lists only the three set targets, not the first target, which is why the messages
    // number them from 2.
    ASSERT_EQ(departures.size(), 3u) << c.what;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_GE(departures[i], before + c.after[i] - 1ms) << c.what << ", target " << i + 2;
      EXPECT_LE(departures[i], after + c.after[i] + 1ms) << c.what << ", target " << i + 2;
    }
  }
}

TEST_F(TargetCyclesTest, EachTargetsResultComesBackUnderItsOwnTarget) {
  LoopbackListener open;
  // A port nobody listens on refuses at once, which counts as a reply.
  int closedPort = 0;
  {
    // The listener is closed at the end of this block, so the port it had is free and nothing
    // listens on it.
    LoopbackListener gone;
    closedPort = gone.port();
  }
  // A 300 ms period keeps all three probes within the wait. -1 ms means the first target's tick is
  // unknown, so the spread starts from now.
  auto probes = cycles(300ms, -1ms);
  probes->setTargets({{"loopback.test", "listening", tcp(open.port())},
                      {"second.test", "", tcp(static_cast<std::uint16_t>(closedPort))},
                      {"nowhere.test", "unknown", tcp(open.port())}});
  waitForResults(3);
  // Clearing the list stops further cycles before the results are examined.
  probes->setTargets({});
  ASSERT_GE(results.size(), 3u);
  std::map<std::string, TargetProbe::Result> byLabel;
  // A target without a label is keyed by its name. emplace keeps only the first result for each
  // key.
  for (const auto& [target, result] : results) byLabel.emplace(target.label.empty() ? target.target : target.label, result);
  // Three distinct keys show that each result came back under a different target.
  ASSERT_EQ(byLabel.size(), 3u);

  const TargetProbe::Result& listening = byLabel.at("listening");
  EXPECT_TRUE(listening.resolved);
  EXPECT_EQ(listening.outcome.target, "loopback.test");
  EXPECT_EQ(listening.outcome.addressText, "127.0.0.1");
  EXPECT_EQ(listening.outcome.method, "tcp:" + std::to_string(open.port()));
  EXPECT_EQ(listening.outcome.status, platform::icmp::IP_SUCCESS);
  EXPECT_TRUE(listening.outcome.roundTrip.has_value());

  const TargetProbe::Result& refused = byLabel.at("second.test");
  EXPECT_EQ(refused.outcome.target, "second.test");
  // The refused connect still counts as success, since a refusal is an answer.
  EXPECT_EQ(refused.outcome.status, platform::icmp::IP_SUCCESS);

  const TargetProbe::Result& unknown = byLabel.at("unknown");
  // nowhere.test was never scripted, so it stays unresolved, and its result still names the target
  // it was asked for.
  EXPECT_FALSE(unknown.resolved);
  EXPECT_EQ(unknown.outcome.target, "nowhere.test");
  // Once the list is empty, the engine holds no probes still out.
  EXPECT_EQ(engine.inFlight(), 0u);
}

TEST_F(TargetCyclesTest, AChangedListKeepsTheTargetsThatStayAndForgetsTheOthers) {
  LoopbackListener open;
  auto probes = cycles(1000ms, -1ms);
  probes->setTargets({{"loopback.test", "old label", tcp(open.port())}, {"second.test", "", tcp(open.port())}});
  // The second list keeps loopback.test under its new label and drops second.test.
  probes->setTargets({{"loopback.test", "new label", tcp(open.port())}});
  ASSERT_EQ(probes->targets().size(), 1u);
  EXPECT_EQ(probes->targets().front().label, "new label");
  waitForResults(1);
  probes->setTargets({});
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results.front().first.label, "new label");
  // Every result belongs to loopback.test, so the dropped target produced none.
  for (const auto& [target, result] : results) EXPECT_EQ(target.target, "loopback.test");
}

}  // namespace
