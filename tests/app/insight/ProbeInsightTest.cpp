// What the program keeps of each probe: the history row carries how it was
// measured, so timed TCP connects are never mistaken for ICMP round trips,
// and the address as printed, for either family.
#include "app/insight/ProbeInsight.h"
#include "history/HistoryStore.h"
#include "platform/icmp/SystemNetworkApi.h"

#include "HistoryTestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <QEventLoop>
#include <QTimer>

#include <string>
#include <vector>

namespace {

ping::ProbeOutcome outcome(const std::string& method, std::uint32_t status, std::optional<std::int32_t> rtt) {
  ping::ProbeOutcome o;
  o.target = "far.example";
  o.addressText = "10.77.2.2";
  o.status = status;
  o.roundTripMs = rtt;
  o.method = method;
  return o;
}

TEST(ProbeInsight, HistoryRecordsTheMethodOfEachProbe) {
  const history_test::TempFolder dir;
  app::InsightSettings settings;
  settings.historyPath = dir.file("history.sqlite3");
  app::ProbeInsight insight(settings);
  insight.probeFinished(outcome("icmp", 0, 12));
  insight.probeFinished(outcome("tcp:443", 0, 30));
  insight.probeFinished(outcome("tcp:80", 11010, std::nullopt));
  ASSERT_NE(insight.historyWriter(), nullptr);
  insight.historyWriter()->flush();
  EXPECT_EQ(history_test::scalar(settings.historyPath,
                                 "SELECT group_concat(row, ' ') FROM (SELECT s.method || '/' || p.status || '/' ||"
                                 " ifnull(p.rtt_ms, '-') AS row FROM probe p JOIN source s ON s.id = p.source"
                                 " ORDER BY p.id)"),
            "icmp/0/12 tcp:443/0/30 tcp:80/11010/-");
  EXPECT_EQ(history_test::scalar(settings.historyPath, "SELECT DISTINCT address FROM source"), "10.77.2.2");
}

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "app_insight_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

TEST(ProbeInsight, HistoryRecordsThePrintedAddressOfEitherFamily) {
  app();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string path = folder.filePath("history.sqlite3").toStdString();
  const std::string addressTexts[] = {"2001:db8::7", "192.0.2.8"};
  {
    app::InsightSettings settings;
    settings.historyPath = path;
    app::ProbeInsight insight(settings);
    for (const std::string& text : addressTexts) {
      ping::ProbeOutcome outcome;
      outcome.target = "host";
      outcome.addressText = text;
      outcome.roundTripMs = 5;
      insight.probeFinished(outcome);
    }
    ASSERT_NE(insight.historyWriter(), nullptr);
    insight.historyWriter()->flush();
  }
  history::StoreResult result;
  const auto store = history::HistoryStore::open(path, history::HistoryStore::Mode::ReadOnly, result);
  ASSERT_TRUE(store);
  std::vector<std::string> addresses;
  store->read({}, [&](const history::HistoryStore::Row& row) {
    addresses.push_back(row.record.address);
    return true;
  });
  EXPECT_THAT(addresses, ::testing::ElementsAreArray(addressTexts));
}

// The gateway is echoed beside an ICMP target only: a timed connect has no
// echo to compare with. Loopback stands in for the gateway.
TEST(ProbeInsight, GatewayIsProbedBesideIcmpTargetsOnly) {
  app();
  const std::vector<std::pair<const char*, bool>> cases = {{"icmp", true}, {"tcp:443", false}, {"tcp:80", false}};
  for (const auto& [method, probed] : cases) {
    SCOPED_TRACE(method);
    const history_test::TempFolder dir;
    app::InsightSettings settings;
    settings.historyPath = dir.file("history.sqlite3");
    settings.probeGateway = true;
    settings.findGateway = [] { return std::optional<std::uint32_t>(htonl(INADDR_LOOPBACK)); };
    // The system's ICMP, with the raw-socket helper of this build where
    // ping sockets are closed (the program finds it beside itself).
    settings.gatewayNetwork = [](std::function<void()> serveEvents) -> std::unique_ptr<platform::icmp::NetworkApi> {
      return std::make_unique<platform::icmp::SystemNetworkApi>(
          std::move(serveEvents), platform::icmp::SocketPreference::Automatic,
          std::string(VELMORA_BINARY_DIR) + "/libexec/velmora/velmora-icmp-helper");
    };
    app::ProbeInsight insight(settings);
    QEventLoop loop;
    int gatewayProbes = 0;
    insight.onGatewayProbe([&](const app::GatewayProbe::Result&) {
      ++gatewayProbes;
      loop.quit();
    });
    // A slow target: the verdict says where, once the gateway answered.
    insight.probeFinished(outcome(method, 0, 900));
    // A loopback echo comes back within a millisecond; this only bounds
    // the wait for one that is not coming.
    QTimer::singleShot(probed ? 20000 : 500, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(gatewayProbes, probed ? 1 : 0);
    EXPECT_EQ(insight.verdict().has_value(), probed);
    if (probed) {
      EXPECT_EQ(*insight.verdict(), insight::LagVerdict::BeyondYourNetwork);
    }
  }
}

TEST(ProbeInsight, GatewayRoundTripIsMeasuredInMicroseconds) {
  // The gateway here is the loopback, which answers within microseconds:
  // whole milliseconds would give 0.
  app();
  const history_test::TempFolder dir;
  app::InsightSettings settings;
  settings.historyPath = dir.file("history.sqlite3");
  settings.probeGateway = true;
  settings.findGateway = [] { return std::optional<std::uint32_t>(htonl(INADDR_LOOPBACK)); };
  settings.gatewayNetwork = [](std::function<void()> serveEvents) -> std::unique_ptr<platform::icmp::NetworkApi> {
    return std::make_unique<platform::icmp::SystemNetworkApi>(
        std::move(serveEvents), platform::icmp::SocketPreference::Automatic,
        std::string(VELMORA_BINARY_DIR) + "/libexec/velmora/velmora-icmp-helper");
  };
  app::ProbeInsight insight(settings);
  QEventLoop loop;
  std::optional<app::GatewayProbe::Result> result;
  insight.onGatewayProbe([&](const app::GatewayProbe::Result& r) {
    result = r;
    loop.quit();
  });
  insight.probeFinished(outcome("icmp", 0, 900));
  // Only against a hang; it decides nothing.
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  if (!result) loop.exec();
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->status, 0u);
  ASSERT_TRUE(result->roundTrip.has_value());
  ASSERT_TRUE(result->roundTripMs.has_value());
  EXPECT_GT(result->roundTrip->count(), 0);
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(*result->roundTrip).count(), *result->roundTripMs);
}

}  // namespace
