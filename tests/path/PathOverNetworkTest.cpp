// The path view over four real routers: what velmora-path and the prober
// find and say, and what mtr finds on the same path in the same run.
#include "RouterChain.h"

#include "PrivateNetwork.h"
#include "path/PathProber.h"
#include "platform/icmp/PollEngine.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace path_test;
using net_test::runProgram;

// Rounds each run takes, and how far apart: enough for the figures to
// settle, few enough for the suite's time.
constexpr const char* kRounds = "30";
constexpr const char* kInterval = "0.2";

struct ReportHop {
  std::string address;
  double lossPercent = 0;
  int sent = 0;
  double avgMs = 0;
};

// The hop lines of an mtr --report table, ours or mtr's ("  2.|-- ADDRESS
// LOSS% SNT LAST AVG ..."; mtr writes a silent hop's 100.0 without "%").
std::vector<ReportHop> hopsOf(const std::string& report) {
  std::vector<ReportHop> hops;
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string number, address, loss, last;
    ReportHop hop;
    if (!(fields >> number >> address >> loss >> hop.sent >> last >> hop.avgMs)) continue;
    if (number.size() < 5 || number.substr(number.size() - 4) != ".|--") continue;
    hop.address = address;
    hop.lossPercent = std::stod(loss);
    hops.push_back(hop);
  }
  return hops;
}

std::vector<std::string> addressesOf(const std::vector<ReportHop>& hops) {
  std::vector<std::string> out;
  for (const auto& h : hops) out.push_back(h.address);
  return out;
}

std::vector<std::string> expectedPath(bool inet6) {
  std::vector<std::string> out;
  for (int hop = 1; hop <= 5; ++hop) out.push_back(RouterChain::hopAddress(hop, inet6));
  return out;
}

class PathOverNetwork : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    chain = RouterChain::build(whyNoNetwork);
    if (!chain) std::printf("path namespace tests skipped: %s\n", whyNoNetwork.c_str());
  }
  static void TearDownTestSuite() { chain.reset(); }
  void SetUp() override {
    if (!chain) GTEST_SKIP() << whyNoNetwork;
  }

  // velmora-path's report from the client, with extra options before the target.
  static net_test::RunResult ourReport(bool inet6, std::vector<std::string> options = {},
                                       std::vector<std::string> prefix = {}) {
    std::vector<std::string> argv = {"ip", "netns", "exec", chain->client()};
    argv.insert(argv.end(), prefix.begin(), prefix.end());
    argv.insert(argv.end(), {pathToolPath(), "--report", "-c", kRounds, "-i", kInterval});
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(RouterChain::targetAddress(inet6));
    return runProgram(argv, 120000);
  }
  static net_test::RunResult mtrReport(bool inet6) {
    return runProgram({"ip", "netns", "exec", chain->client(), "mtr", inet6 ? "-6" : "-4", "--report", "--no-dns",
                       "--report-cycles", kRounds, "--interval", kInterval, RouterChain::targetAddress(inet6)},
                      120000);
  }

  // Ours against mtr's on the same path: the same hops in the same order,
  // and (for the hops asked) loss within 4 points. How close the round
  // trips come is a timing, measured beside mtr in bench/path, not decided
  // here; mtr's table is handed back for checks with a wide margin.
  static std::vector<ReportHop> compareWithMtr(const std::vector<ReportHop>& ours, bool inet6,
                                               const std::vector<int>& figureHops) {
    const net_test::RunResult mtr = mtrReport(inet6);
    EXPECT_EQ(mtr.exitCode, 0) << mtr.err;
    const auto theirs = hopsOf(mtr.out);
    EXPECT_EQ(addressesOf(ours), addressesOf(theirs)) << "mtr:\n" << mtr.out;
    if (addressesOf(ours) != addressesOf(theirs)) return theirs;
    for (const int hop : figureHops) {
      const auto& a = ours[static_cast<std::size_t>(hop - 1)];
      const auto& b = theirs[static_cast<std::size_t>(hop - 1)];
      EXPECT_LE(std::fabs(a.lossPercent - b.lossPercent), 4.0) << "hop " << hop << "\nmtr:\n" << mtr.out;
    }
    return theirs;
  }

  static std::unique_ptr<RouterChain> chain;
  static std::string whyNoNetwork;
};

std::unique_ptr<RouterChain> PathOverNetwork::chain;
std::string PathOverNetwork::whyNoNetwork;

TEST_F(PathOverNetwork, FindsEveryHopInOrderOverBothFamiliesAsMtrDoes) {
  for (const bool inet6 : {false, true}) {
    SCOPED_TRACE(inet6 ? "IPv6" : "IPv4");
    const auto run = ourReport(inet6);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto hops = hopsOf(run.out);
    ASSERT_EQ(addressesOf(hops), expectedPath(inet6)) << run.out;
    for (const auto& hop : hops) {
      EXPECT_EQ(hop.sent, 30) << run.out;
      EXPECT_EQ(hop.lossPercent, 0) << run.out;
    }
    EXPECT_NE(run.out.find("the path is fine"), std::string::npos) << run.out;
    compareWithMtr(hops, inet6, {1, 2, 3, 4, 5});
  }
}

TEST_F(PathOverNetwork, JsonCarriesTheHopsAndTheVerdictAndExitCodesTellWhatWentWrong) {
  const auto json = runProgram({"ip", "netns", "exec", chain->client(), pathToolPath(), "--json", "-c", "3", "-i",
                                kInterval, RouterChain::targetAddress()},
                               60000);
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(json.out.rfind("{\"target\":\"" + RouterChain::targetAddress() + "\",\"hops\":[{\"hop\":1,\"address\":\"" +
                               RouterChain::hopAddress(1) + "\"",
                           0),
            0u)
      << json.out;
  EXPECT_NE(json.out.find("{\"hop\":5,\"address\":\"" + RouterChain::targetAddress() + "\",\"loss_percent\":0.0,\"sent\":3"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"verdict\":[\"the path is fine\"]}"), std::string::npos) << json.out;
  // Inside the client's namespace no resolver can be reached: the name
  // fails here, and nothing leaves the machine.
  const auto unresolved =
      runProgram({"ip", "netns", "exec", chain->client(), pathToolPath(), "-c", "1", "no-such-host.invalid"}, 60000);
  EXPECT_EQ(unresolved.exitCode, 1) << unresolved.err;
  EXPECT_NE(unresolved.err.find("cannot resolve"), std::string::npos) << unresolved.err;
  const auto usage = runProgram({pathToolPath(), "--report", "--json", RouterChain::targetAddress()});
  EXPECT_EQ(usage.exitCode, 2) << usage.err;
  EXPECT_NE(usage.err.find("Usage: velmora-path"), std::string::npos) << usage.err;
}

TEST_F(PathOverNetwork, DelayAddedAtHopThreeIsNamedThere) {
  std::string error;
  // 80 ms each way on the link into router 3: everything from hop 3 on
  // answers 160 ms later, above the 150 ms the verdict counts as slow.
  ASSERT_TRUE(chain->delayLink(80, error)) << error;
  const auto run = ourReport(false);
  std::string restoreError;
  const bool restored = chain->delayLink(0, restoreError);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto hops = hopsOf(run.out);
  ASSERT_EQ(addressesOf(hops), expectedPath(false)) << run.out;
  EXPECT_NE(run.out.find("lag begins at hop 3, " + RouterChain::hopAddress(3)), std::string::npos) << run.out;
  EXPECT_LT(hops[1].avgMs, 80) << run.out;
  EXPECT_GT(hops[2].avgMs, 150) << run.out;
  // The delay is back on for mtr's run.
  ASSERT_TRUE(chain->delayLink(80, error)) << error;
  const auto theirs = compareWithMtr(hops, false, {1, 2, 3, 4, 5});
  // mtr sees the delay begin at the same hop.
  if (theirs.size() == hops.size()) {
    EXPECT_LT(theirs[1].avgMs, 80);
    EXPECT_GT(theirs[2].avgMs, 150);
  }
  ASSERT_TRUE(chain->delayLink(0, error) && restored) << error << restoreError;
}

TEST_F(PathOverNetwork, RouterLimitingItsOwnAnswersIsToldApartFromLoss) {
  std::string error;
  // One Time Exceeded a second to us (after the kernel's burst) while five
  // probes a second ask router 2; forwarding is untouched.
  ASSERT_TRUE(chain->limitIcmpAnswers(2, 1000, error)) << error;
  const auto run = ourReport(false);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto hops = hopsOf(run.out);
  ASSERT_EQ(addressesOf(hops), expectedPath(false)) << run.out;
  EXPECT_GT(hops[1].lossPercent, 20) << run.out;
  EXPECT_EQ(hops[4].lossPercent, 0) << run.out;
  EXPECT_NE(run.out.find("hop 2 drops"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("of its own answers but the hops after it do not: not a problem"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("loss begins"), std::string::npos) << run.out;
  // mtr prints the limit raw at hop 2; its other hops are compared. Hop 2's
  // loss depends on when each run asks within the router's second, so it
  // is not compared point for point.
  compareWithMtr(hops, false, {1, 3, 4, 5});
  ASSERT_TRUE(chain->limitIcmpAnswers(2, 0, error)) << error;
}

TEST_F(PathOverNetwork, LossFromHopThreeOnIsNamedAtHopThree) {
  std::string error;
  // Router 2 loses 30 % of what it passes on, so the loss begins at hop 3.
  ASSERT_TRUE(chain->dropForwardedFromClient(2, 30, error)) << error;
  const auto run = ourReport(false);
  const auto rules = runProgram({"ip", "netns", "exec", chain->node(2), "nft", "list", "ruleset"});
  SCOPED_TRACE(rules.out);
  ASSERT_TRUE(chain->inNode(2, {"nft", "delete", "table", "ip", "lossy"}, error)) << error;
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto hops = hopsOf(run.out);
  ASSERT_EQ(addressesOf(hops), expectedPath(false)) << run.out;
  EXPECT_EQ(hops[1].lossPercent, 0) << run.out;
  EXPECT_GT(hops[4].lossPercent, 5) << run.out;
  EXPECT_NE(run.out.find("loss begins at hop 3, " + RouterChain::hopAddress(3)), std::string::npos) << run.out;
}

TEST_F(PathOverNetwork, RouterThatNeverAnswersIsShownSilentNotBlamed) {
  std::string error;
  ASSERT_TRUE(chain->inNode(2, {"nft", "add table ip quiet; add chain ip quiet out { type filter hook output priority 0; }; "
                                       "add rule ip quiet out icmp type time-exceeded drop"},
                            error))
      << error;
  const auto run = ourReport(false);
  const auto mtr = mtrReport(false);
  ASSERT_TRUE(chain->inNode(2, {"nft", "delete", "table", "ip", "quiet"}, error)) << error;
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> silent = expectedPath(false);
  silent[1] = "???";
  const auto hops = hopsOf(run.out);
  ASSERT_EQ(addressesOf(hops), silent) << run.out;
  EXPECT_EQ(hops[1].lossPercent, 100) << run.out;
  EXPECT_EQ(hops[4].lossPercent, 0) << run.out;
  EXPECT_NE(run.out.find("hop 2 does not answer these probes but the hops after it do: not a problem"),
            std::string::npos)
      << run.out;
  ASSERT_EQ(mtr.exitCode, 0) << mtr.err;
  EXPECT_EQ(addressesOf(hopsOf(mtr.out)), silent) << mtr.out;
}

TEST_F(PathOverNetwork, UnprivilegedUserWithPingSocketsClosedSeesThePathOverUdp) {
  std::string error;
  ASSERT_TRUE(chain->allowPingSockets(false, error)) << error;
  const auto run = ourReport(false, {}, {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"});
  ASSERT_TRUE(chain->allowPingSockets(true, error)) << error;
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("probing with UDP"), std::string::npos) << run.err;
  const auto hops = hopsOf(run.out);
  ASSERT_EQ(addressesOf(hops), expectedPath(false)) << run.out;
  for (const auto& hop : hops) EXPECT_EQ(hop.lossPercent, 0) << run.out;
}

// Through the raw-socket helper, rounds asked faster than the helper lets a
// caller send (20 a second after a burst) are stretched to its rate instead
// of having probes refused: every hop gets every round's probe.
TEST_F(PathOverNetwork, RoundsThroughTheHelperKeepToItsRate) {
  std::string error;
  ASSERT_TRUE(chain->allowPingSockets(false, error)) << error;
  const auto run = runProgram({"ip", "netns", "exec", chain->client(), pathToolPath(), "--report", "-c", "20", "-i",
                               "0.05", RouterChain::targetAddress()},
                              120000);
  ASSERT_TRUE(chain->allowPingSockets(true, error)) << error;
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("probing with UDP"), std::string::npos) << run.err;
  const auto hops = hopsOf(run.out);
  ASSERT_EQ(addressesOf(hops), expectedPath(false)) << run.out;
  for (const auto& hop : hops) {
    EXPECT_EQ(hop.sent, 20) << run.out;
    EXPECT_EQ(hop.lossPercent, 0) << run.out;
  }
}

TEST_F(PathOverNetwork, RouteChangeIsFoundAgain) {
  using Clock = platform::icmp::ProbeEngine::Clock;
  std::string error;
  net_test::PrivateNetwork::Inside inside(chain->client(), error);
  ASSERT_TRUE(inside.entered()) << error;
  platform::icmp::ProbeEngine engine(platform::icmp::SocketPreference::DatagramOnly);
  path::PathProberConfig config;
  config.target = platform::icmp::IpAddress::inet(inet_addr(RouterChain::targetAddress().c_str()));
  config.period = std::chrono::milliseconds(100);
  config.timeout = std::chrono::milliseconds(1000);
  path::PathProber prober(engine, config);
  // Runs until done says so, or at most rounds more rounds.
  const auto runRounds = [&](std::size_t rounds, const std::function<bool()>& done) {
    const std::size_t until = prober.roundsDone() + rounds;
    while (prober.roundsDone() < until && !done()) {
      platform::icmp::pollEngine(engine, prober.nextWake().value_or(Clock::now() + std::chrono::milliseconds(100)));
      prober.onTimer(Clock::now());
    }
  };
  const auto addresses = [&] {
    std::vector<std::string> out;
    for (const auto& f : prober.figures()) out.push_back(f.address.value_or("???"));
    return out;
  };
  prober.start();
  runRounds(3, [] { return false; });
  ASSERT_EQ(prober.discoveries(), 1u);
  ASSERT_EQ(addresses(), expectedPath(false));

  ASSERT_TRUE(chain->swapSecondRouter(true, error)) << error;
  runRounds(20, [&] { return prober.discoveries() > 1 && addresses()[1] == RouterChain::kSpareAddress; });
  runRounds(3, [] { return false; });
  // Router 3 now answers from its link to the spare, its way back to us.
  std::vector<std::string> swapped = expectedPath(false);
  swapped[1] = RouterChain::kSpareAddress;
  swapped[2] = RouterChain::kSpareNextAddress;
  EXPECT_EQ(addresses(), swapped);
  // Found again once, not on every round.
  EXPECT_EQ(prober.discoveries(), 2u);
  ASSERT_TRUE(chain->swapSecondRouter(false, error)) << error;
}

}  // namespace
