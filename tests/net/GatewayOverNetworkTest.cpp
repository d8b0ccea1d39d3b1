// "Where is the lag?" over a real network: the program's insight probes the
// client's default gateway (the router namespace) beside the far target,
// with the delaying responder slowing the gateway, the far host, or both.
#include "PrivateNetwork.h"

#include "app/insight/ProbeInsight.h"
#include "history/HistoryStore.h"
#include "ping/EchoCycle.h"
#include "platform/icmp/SystemNetworkApi.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace net_test;

// Stands in for the screen so that EchoCycle can run headless: the caption and the tray picture it
// is given are thrown away.
class NullDisplay final : public ping::PingDisplay {
 public:
  void setCaption(const std::string&) override {}
  void setTrayPicture(ping::TrayPicture) override {}
};

// Makes the one QCoreApplication for the whole binary on the first call, before any QEventLoop or
// QTimer is used. argc and argv are static so they stay valid for as long as the application
// object that keeps them.
QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "net_gateway_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

// Makes a fresh directory from the mkdtemp pattern, where the XXXXXX is replaced in place. path
// stays empty if mkdtemp fails. The destructor removes the whole tree and ignores any error.
struct TempDir {
  std::string path;
  TempDir() {
    char pattern[] = "/tmp/velmora-gateway-XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// Each case pairs a gateway delay with a far delay and the verdict the insight must give. For
// example, a 0 ms gateway with a 400 ms far host must yield BeyondYourNetwork, and a 400 ms
// gateway with a 0 ms far host must yield None.
TEST(GatewayOverNetwork, TheVerdictFollowsWhereTheDelayIs) {
  application();
  struct Case {
    const char* name;
    int gatewayDelayMs;  // 0: the router's kernel answers at once
    int farDelayMs;
    insight::LagVerdict expected;
  };
  const std::vector<Case> cases = {
      {"slow gateway, slow far host", 400, 400, insight::LagVerdict::LocalNetwork},
      {"fast gateway, slow far host", 0, 400, insight::LagVerdict::BeyondYourNetwork},
      {"slow gateway, fast far host", 400, 0, insight::LagVerdict::None},
  };
  // Each case builds its own network, and everything made in the loop body is destroyed at the end
  // of it. A router responder from one case therefore never answers in the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const auto network = PrivateNetwork::build(why);
    if (!network) GTEST_SKIP() << why;
    std::string error;
    BackgroundProgram far = network->startResponder(c.farDelayMs, error);
    ASSERT_TRUE(far.running()) << error;
    // Left unstarted when the gateway delay is 0, so that the router's kernel answers echoes
    // itself.
    BackgroundProgram gateway;
    if (c.gatewayDelayMs > 0) {
      gateway = network->startRouterResponder(c.gatewayDelayMs, error);
      ASSERT_TRUE(gateway.running()) << error;
    }
    TempDir dir;
    // The insight, its gateway thread and the echo cycle all live in the
    // client's namespace, where the default route points at the router.
    PrivateNetwork::Inside inside(network->client(), error);
    ASSERT_TRUE(inside.entered()) << error;
    app::InsightSettings settings;
    settings.historyPath = dir.path + "/history.sqlite3";
    settings.probeGateway = true;
    app::ProbeInsight insight(settings);
    std::vector<app::GatewayProbe::Result> results;
    // The gateway callback records the result and ends the event loop, so the loop returns as soon
    // as the first gateway probe completes.
    QEventLoop loop;
    insight.onGatewayProbe([&](const app::GatewayProbe::Result& r) {
      results.push_back(r);
      loop.quit();
    });
    platform::icmp::SystemNetworkApi api;
    ping::TextPingFields fields;
    fields.text1 = kFarAddress;
    fields.text5 = "2500";
    NullDisplay display;
    ping::EchoCycle cycle(api, fields, display);
    cycle.load();
    cycle.setProbeObserver(&insight);
    // tick sends the echo to the far host; the insight, as the probe observer, is the one that
    // starts the gateway probe.
    ASSERT_TRUE(cycle.tick());
    // A guard against a test that would hang, far above the gateway's own
    // timeout; it decides nothing.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    // A quit() that ran before exec() would not stop a later exec(). The check therefore skips the
    // loop when the result already arrived during tick, instead of waiting out the 30 s guard.
    if (results.empty()) loop.exec();
    // Detached before the results are checked, so that no later probe reaches the insight.
    cycle.setProbeObserver(nullptr);
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(app::dottedAddress(results[0].gateway), kRouterAddress);
    ASSERT_TRUE(results[0].roundTripMs.has_value());
    // The responder holds each reply for at least its delay, which gives a lower bound. A kernel
    // answer on this link has to come back in under 150 ms.
    if (c.gatewayDelayMs > 0) {
      EXPECT_GE(*results[0].roundTripMs, c.gatewayDelayMs);
    } else {
      EXPECT_LT(*results[0].roundTripMs, 150);
    }
    ASSERT_TRUE(insight.verdict().has_value());
    EXPECT_EQ(*insight.verdict(), c.expected);

    // Both probes are in the history, the gateway's under its role.
    insight.historyWriter()->flush();
    history::StoreResult result;
    auto store = history::HistoryStore::open(settings.historyPath, history::HistoryStore::Mode::ReadOnly, result);
    ASSERT_TRUE(store) << result.message;
    for (const history::SourceRole role : {history::SourceRole::Target, history::SourceRole::Gateway}) {
      history::HistoryStore::Query query;
      query.role = role;
      std::vector<history::ProbeRecord> rows;
      // Returning true asks the store to keep reading, so that every row of the role is collected.
      ASSERT_TRUE(store->read(query, [&](const history::HistoryStore::Row& row) {
        rows.push_back(row.record);
        return true;
      }));
      ASSERT_EQ(rows.size(), 1U);
      EXPECT_EQ(rows[0].address, role == history::SourceRole::Gateway ? kRouterAddress : kFarAddress);
      EXPECT_EQ(rows[0].status, 0U);
    }
  }
}

// With probeGateway false, the far probe still runs, but no gateway probe, verdict or Gateway
// history row may appear.
TEST(GatewayOverNetwork, NoGatewayProbeWhenTurnedOff) {
  application();
  std::string why;
  const auto network = PrivateNetwork::build(why);
  if (!network) GTEST_SKIP() << why;
  std::string error;
  BackgroundProgram far = network->startResponder(0, error);
  ASSERT_TRUE(far.running()) << error;
  TempDir dir;
  PrivateNetwork::Inside inside(network->client(), error);
  ASSERT_TRUE(inside.entered()) << error;
  app::InsightSettings settings;
  settings.historyPath = dir.path + "/history.sqlite3";
  settings.probeGateway = false;
  app::ProbeInsight insight(settings);
  bool gatewayProbed = false;
  insight.onGatewayProbe([&](const app::GatewayProbe::Result&) { gatewayProbed = true; });
  platform::icmp::SystemNetworkApi api;
  ping::TextPingFields fields;
  fields.text1 = kFarAddress;
  NullDisplay display;
  ping::EchoCycle cycle(api, fields, display);
  cycle.load();
  cycle.setProbeObserver(&insight);
  ASSERT_TRUE(cycle.tick());
  // Long enough for a gateway echo over this network to have come back.
  QEventLoop loop;
  // There is no callback to end the loop here, so it simply runs for 500 ms.
  QTimer::singleShot(500, &loop, &QEventLoop::quit);
  loop.exec();
  cycle.setProbeObserver(nullptr);
  EXPECT_FALSE(gatewayProbed);
  EXPECT_FALSE(insight.verdict().has_value());
  insight.historyWriter()->flush();
  history::StoreResult result;
  auto store = history::HistoryStore::open(settings.historyPath, history::HistoryStore::Mode::ReadOnly, result);
  ASSERT_TRUE(store) << result.message;
  history::HistoryStore::Query query;
  query.role = history::SourceRole::Gateway;
  bool any = false;
  // The callback sets any and returns !(true), that is false, which stops the read at the first
  // Gateway row; the read itself must still succeed.
  ASSERT_TRUE(store->read(query, [&](const history::HistoryStore::Row&) { return !(any = true); }));
  EXPECT_FALSE(any);
}

}  // namespace
