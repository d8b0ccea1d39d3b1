// The program's own watch of the path over four real routers: with "Probe
// Path" on, the insight probes the hops to the target it is told of, on
// the engine it is given, and the metrics show each hop and where the lag
// begins; a new target takes the watch and the old one's series leave.
// With the value off nothing beyond the target is probed.
#include "LoopbackListener.h"
#include "RouterChain.h"

#include "PrivateNetwork.h"
#include "app/insight/ProbeInsight.h"
#include "history/HistoryStore.h"
#include "platform/icmp/IpStatus.h"
#include "platform/icmp/ProbeEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace path_test;

constexpr std::chrono::milliseconds kPeriod{200};

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "net_program_path_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

QString freeLoopbackListen() {
  return QStringLiteral("127.0.0.1:%1").arg(freeLoopbackPort());
}

// The target's echo as the echo cycle reports it; the path is probed for
// real, only the target's own echo is told rather than sent.
ping::ProbeOutcome echoOf(const std::string& address) {
  ping::ProbeOutcome outcome;
  outcome.target = address;
  outcome.addressText = address;
  outcome.status = platform::icmp::IP_SUCCESS;
  outcome.roundTripMs = 1;
  outcome.roundTrip = std::chrono::microseconds(1000);
  return outcome;
}

struct TempDir {
  std::string path;
  TempDir() {
    char pattern[] = "/tmp/velmora-program-path-XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

class ProgramPathOverNetwork : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    application();
    chain = RouterChain::build(whyNoNetwork);
    if (!chain) std::printf("path namespace tests skipped: %s\n", whyNoNetwork.c_str());
  }
  static void TearDownTestSuite() { chain.reset(); }
  void SetUp() override {
    if (!chain) GTEST_SKIP() << whyNoNetwork;
  }

  // Tells the insight of an echo to address every period (as the echo
  // cycle would) until done says so; a guard far above the rounds needed
  // keeps a broken watch from hanging the run, and decides nothing.
  static bool echoUntil(app::ProbeInsight& insight, const std::string& address, const std::function<bool()>& done) {
    QElapsedTimer guard;
    guard.start();
    QElapsedTimer sinceEcho;
    sinceEcho.start();
    // Wakes the loop between the watch's own events.
    QTimer tick;
    tick.start(20);
    insight.probeFinished(echoOf(address));
    while (!done() && guard.elapsed() < 60000) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      if (sinceEcho.elapsed() >= kPeriod.count()) {
        insight.probeFinished(echoOf(address));
        sinceEcho.restart();
      }
    }
    return done();
  }

  static app::InsightSettings settingsFor(platform::icmp::ProbeEngine& engine, bool probePath,
                                         const std::string& historyPath) {
    app::InsightSettings settings;
    settings.historyPath = historyPath;
    settings.metricsListen = freeLoopbackListen();
    settings.probePath = probePath;
    settings.pathEngine = &engine;
    settings.period = [] { return kPeriod; };
    return settings;
  }

  static inline std::unique_ptr<RouterChain> chain;
  static inline std::string whyNoNetwork;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string hopLoss(const std::string& target, int hop, const std::string& address, const char* value) {
  return "velmora_path_hop_loss_ratio{target=\"" + target + "\",hop=\"" + std::to_string(hop) + "\",address=\"" +
         address + "\"} " + value + "\n";
}

TEST_F(ProgramPathOverNetwork, HopsAndWhereTheLagBeginsInTheMetricsAndANewTargetTakesTheWatch) {
  std::string error;
  // 80 ms each way on link 2: the target and every hop from 3 on are slow.
  ASSERT_TRUE(chain->delayLink(80, error)) << error;
  {
    net_test::PrivateNetwork::Inside inside(chain->client(), error);
    ASSERT_TRUE(inside.entered()) << error;
    platform::icmp::ProbeEngine engine(platform::icmp::SocketPreference::DatagramOnly);
    TempDir dir;
    const std::string historyPath = dir.path + "/history.sqlite3";
    app::ProbeInsight insight(settingsFor(engine, true, historyPath));
    const std::string target = RouterChain::targetAddress();
    const auto lagAtHop3 = [&] {
      return contains(insight.metrics().render(), "velmora_path_lag_from_hop{target=\"" + target + "\"} 3\n");
    };
    EXPECT_TRUE(echoUntil(insight, target, lagAtHop3)) << insight.metrics().render();
    const std::string text = insight.metrics().render();
    for (int hop = 1; hop <= 5; ++hop) {
      SCOPED_TRACE(hop);
      EXPECT_TRUE(contains(text, hopLoss(target, hop, RouterChain::hopAddress(hop), "0"))) << text;
      EXPECT_TRUE(contains(text, "velmora_path_hop_rtt_seconds{target=\"" + target + "\",hop=\"" +
                                     std::to_string(hop) + "\",address=\"" + RouterChain::hopAddress(hop) + "\"} "))
          << text;
    }
    EXPECT_TRUE(contains(text, "velmora_path_loss_from_hop{target=\"" + target + "\"} 0\n")) << text;
    ASSERT_NE(insight.pathWatch(), nullptr);
    EXPECT_EQ(insight.pathWatch()->prober()->discoveries(), 1U) << "found once, not on every echo";

    // Every round went to the history, hop by hop, each answered by its
    // router.
    ASSERT_NE(insight.historyWriter(), nullptr);
    insight.historyWriter()->flush();
    {
      history::StoreResult result;
      auto store = history::HistoryStore::open(historyPath, history::HistoryStore::Mode::ReadOnly, result);
      ASSERT_TRUE(store) << result.message;
      std::set<int> hopsStored;
      std::size_t rows = 0;
      ASSERT_TRUE(store->readHops(0, [&](const history::HopRecord& r) {
        ++rows;
        EXPECT_EQ(r.target, target);
        EXPECT_EQ(r.address.value_or("none"), RouterChain::hopAddress(r.hop)) << r.hop;
        EXPECT_TRUE(r.roundTrip.has_value()) << r.hop;
        hopsStored.insert(r.hop);
        return true;
      }));
      EXPECT_EQ(hopsStored, std::set<int>({1, 2, 3, 4, 5}));
      // Whole rounds; the last may still wait to be handed over.
      EXPECT_EQ(rows % 5, 0U);
      EXPECT_LE(rows, 5 * insight.pathWatch()->prober()->roundsDone());
    }

    // The target changed to router 3: its path is found and shown, the
    // old target's hops leave.
    const std::string nearer = RouterChain::hopAddress(3);
    const auto nearerShown = [&] {
      return contains(insight.metrics().render(), hopLoss(nearer, 3, nearer, "0"));
    };
    EXPECT_TRUE(echoUntil(insight, nearer, nearerShown)) << insight.metrics().render();
    const std::string after = insight.metrics().render();
    EXPECT_FALSE(contains(after, "velmora_path_hop_loss_ratio{target=\"" + target + "\"")) << after;
    EXPECT_FALSE(contains(after, "hop=\"4\"")) << after;
  }
  ASSERT_TRUE(chain->delayLink(0, error)) << error;
}

TEST_F(ProgramPathOverNetwork, NothingBeyondTheTargetWhenTurnedOff) {
  std::string error;
  net_test::PrivateNetwork::Inside inside(chain->client(), error);
  ASSERT_TRUE(inside.entered()) << error;
  platform::icmp::ProbeEngine engine(platform::icmp::SocketPreference::DatagramOnly);
  TempDir dir;
  app::ProbeInsight insight(settingsFor(engine, false, dir.path + "/history.sqlite3"));
  bool roundDone = false;
  insight.onPathRound([&] { roundDone = true; });
  // Ten periods of echoes: a watch would have found the path and done
  // rounds in far fewer.
  QElapsedTimer elapsed;
  elapsed.start();
  echoUntil(insight, RouterChain::targetAddress(), [&] { return elapsed.elapsed() > 10 * kPeriod.count(); });
  EXPECT_EQ(insight.pathWatch(), nullptr);
  EXPECT_FALSE(roundDone);
  EXPECT_FALSE(contains(insight.metrics().render(), "velmora_path_")) << insight.metrics().render();
}

}  // namespace
