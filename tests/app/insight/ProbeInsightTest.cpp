// What the program keeps of each probe: the history row carries how it was
// measured, so timed TCP connects are never mistaken for ICMP round trips,
// and the address as printed, for either family.
#include "LoopbackListener.h"
#include "app/insight/ProbeInsight.h"
#include "history/HistoryStore.h"
#include "insight/StatisticsLine.h"
#include "platform/icmp/SystemNetworkApi.h"

#include "HistoryTestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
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
                                 " ifnull(p.rtt_us, '-') AS row FROM probe p JOIN source s ON s.id = p.source"
                                 " ORDER BY p.id)"),
            "icmp/0/12000 tcp:443/0/30000 tcp:80/11010/-");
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

// Insight that probes loopback as its gateway, over the system's ICMP with
// the raw-socket helper of this build where ping sockets are closed (the
// program finds it beside itself).
app::InsightSettings loopbackGatewaySettings(const history_test::TempFolder& dir) {
  app::InsightSettings settings;
  settings.historyPath = dir.file("history.sqlite3");
  settings.probeGateway = true;
  settings.findGateway = [] { return std::optional<std::uint32_t>(htonl(INADDR_LOOPBACK)); };
  settings.gatewayNetwork = []() -> std::unique_ptr<platform::icmp::NetworkApi> {
    return std::make_unique<platform::icmp::SystemNetworkApi>(
        platform::icmp::SocketPreference::Automatic,
        std::string(VELMORA_BINARY_DIR) + "/libexec/velmora/velmora-icmp-helper");
  };
  return settings;
}

// The gateway is echoed beside an ICMP target only: a timed connect has no
// echo to compare with. Loopback stands in for the gateway.
TEST(ProbeInsight, GatewayIsProbedBesideIcmpTargetsOnly) {
  app();
  const std::vector<std::pair<const char*, bool>> cases = {{"icmp", true}, {"tcp:443", false}, {"tcp:80", false}};
  for (const auto& [method, probed] : cases) {
    SCOPED_TRACE(method);
    const history_test::TempFolder dir;
    app::ProbeInsight insight(loopbackGatewaySettings(dir));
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
  app::ProbeInsight insight(loopbackGatewaySettings(dir));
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

// A loopback port that was free a moment ago, so the metrics are kept;
// nothing connects to it.
QString freeLoopbackListen() {
  return QStringLiteral("127.0.0.1:%1").arg(freeLoopbackPort());
}

// A reply as the probes report it: the caption's whole milliseconds beside
// the time as measured.
ping::ProbeOutcome reply(std::int32_t captionMs, std::chrono::microseconds measured) {
  ping::ProbeOutcome o = outcome("icmp", 0, captionMs);
  o.target = "127.0.0.1";
  o.addressText = "127.0.0.1";
  o.roundTrip = measured;
  return o;
}

// Everything below the caption takes the round trip as measured: the
// history row, the metrics and the tooltip's line.
TEST(ProbeInsight, RepliesKeepTheirMicrosecondsInHistoryMetricsAndTooltip) {
  app();
  const history_test::TempFolder dir;
  app::InsightSettings settings;
  settings.historyPath = dir.file("history.sqlite3");
  settings.metricsListen = freeLoopbackListen();
  app::ProbeInsight insight(settings);
  insight.probeFinished(reply(0, std::chrono::microseconds(46)));
  insight.probeFinished(reply(1, std::chrono::microseconds(1454)));
  ASSERT_NE(insight.historyWriter(), nullptr);
  insight.historyWriter()->flush();
  EXPECT_EQ(history_test::scalar(settings.historyPath, "SELECT group_concat(rtt_us, ' ') FROM probe"), "46 1454");
  const std::string metrics = insight.metrics().render();
  EXPECT_NE(metrics.find("velmora_probe_rtt_seconds_sum{target=\"127.0.0.1\"} 0.0015\n"), std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find("velmora_probe_rtt_seconds_bucket{target=\"127.0.0.1\",le=\"0.005\"} 2\n"), std::string::npos)
      << metrics;
  // (0.046 + 1.454) / 2 = 0.75 ms; |1.454 - 0.046| / 16 = 0.088 ms.
  EXPECT_EQ(insight::statisticsLine(insight.recentStatistics()),
            "loss 0.0 % \u00b7 avg 0.8 ms \u00b7 jitter 0.1 ms");
}

// The alerts' red and the lag verdict's slow keep the caption's whole
// milliseconds, so a reply of 99.6 ms is what a 99 ms one was and the
// colours, the notifications and the verdict say what they said.
TEST(ProbeInsight, RedAndSlowAreJudgedOnTheCaptionsMilliseconds) {
  app();
  const struct {
    std::int32_t captionMs;
    std::chrono::microseconds measured;
    bool red;  // against a red limit of 100 ms
  } cases[] = {
      {99, std::chrono::microseconds(99'000), false}, {99, std::chrono::microseconds(99'600), false},
      {99, std::chrono::microseconds(99'999), false}, {100, std::chrono::microseconds(100'000), true},
      {100, std::chrono::microseconds(100'400), true}, {0, std::chrono::microseconds(999), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.captionMs);
    const history_test::TempFolder dir;
    app::InsightSettings settings;
    settings.historyPath = dir.file("history.sqlite3");
    settings.recordHistory = false;
    app::ProbeInsight insight(settings);
    insight.setThresholds({100, 100});
    insight::AlertRules rules;
    rules.enabled = true;
    rules.redProbes = 3;
    insight.setAlertRules(rules);
    int bad = 0;
    insight.setAlertSink([&](insight::AlertKind kind, const QString&, const QString&) {
      if (kind == insight::AlertKind::Bad) ++bad;
    });
    // Good first, so a change to bad is told.
    for (int i = 0; i < 3; ++i) insight.probeFinished(reply(10, std::chrono::microseconds(10'000)));
    for (int i = 0; i < 3; ++i) insight.probeFinished(reply(c.captionMs, c.measured));
    EXPECT_EQ(bad, c.red ? 1 : 0);
  }
}

}  // namespace

namespace {

// A target typed half-way and probed for a tick, then the real one: after
// five periods without a probe the half-typed target's series leave the
// metrics (an alert rule on them would otherwise fire until a restart).
TEST(ProbeInsight, ATargetNoLongerProbedLeavesTheMetricsAfterFivePeriods) {
  app();
  const history_test::TempFolder dir;
  app::InsightSettings settings;
  settings.historyPath = dir.file("history.sqlite3");
  settings.recordHistory = false;
  settings.metricsListen = freeLoopbackListen();
  settings.period = [] { return std::chrono::milliseconds(10); };
  app::ProbeInsight insight(settings);
  ping::ProbeOutcome halfTyped = outcome("icmp", 11010, std::nullopt);
  halfTyped.target = "10.77.1";
  insight.probeFinished(halfTyped);
  ping::ProbeOutcome real = outcome("icmp", 0, 3);
  real.target = "10.77.1.1";
  insight.probeFinished(real);
  EXPECT_NE(insight.metrics().render().find("target=\"10.77.1\""), std::string::npos);
  // Five periods and a little more, on the clock the samples are stamped with.
  QThread::msleep(80);
  insight.probeFinished(real);
  const std::string metrics = insight.metrics().render();
  EXPECT_EQ(metrics.find("target=\"10.77.1\""), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("velmora_probes_total{target=\"10.77.1.1\",result=\"success\"} 2\n"), std::string::npos)
      << metrics;
}

}  // namespace

namespace {

// Further targets beside the first: each its own series in the history and
// the metrics (with its label), its own alerts named by the label, and
// nothing of theirs in the first target's tooltip statistics.
TEST(ProbeInsight, EachFurtherTargetIsItsOwnSeriesWithItsOwnAlerts) {
  app();
  const history_test::TempFolder dir;
  app::InsightSettings settings;
  settings.historyPath = dir.file("history.sqlite3");
  settings.metricsListen = freeLoopbackListen();
  app::ProbeInsight insight(settings);
  insight::AlertRules rules;
  rules.enabled = true;
  rules.redProbes = 2;
  rules.lossPercent = 100;  // the red runs alone decide
  rules.goodProbes = 2;
  insight.setAlertRules(rules);
  std::vector<QString> told;
  insight.setAlertSink([&](insight::AlertKind, const QString& summary, const QString&) { told.push_back(summary); });

  auto probe = [](const char* target, const char* address, std::uint32_t status, std::optional<std::int32_t> ms) {
    ping::ProbeOutcome o = outcome("icmp", status, ms);
    o.target = target;
    o.addressText = address;
    return o;
  };
  // Everyone good first, so a change to bad is told.
  for (int i = 0; i < 2; ++i) {
    insight.probeFinished(probe("10.77.1.1", "10.77.1.1", 0, 5));
    insight.furtherProbeFinished(probe("game.example", "10.77.2.2", 0, 20), "game");
    insight.furtherProbeFinished(probe("10.77.9.9", "10.77.9.9", 0, 30), "");
  }
  // One red probe for each further target, interleaved: neither has two in
  // a row of its own yet, whatever the others did.
  insight.furtherProbeFinished(probe("game.example", "10.77.2.2", 11010, std::nullopt), "game");
  insight.furtherProbeFinished(probe("10.77.9.9", "10.77.9.9", 11003, std::nullopt), "");
  EXPECT_TRUE(told.empty());
  insight.furtherProbeFinished(probe("game.example", "10.77.2.2", 11010, std::nullopt), "game");
  insight.furtherProbeFinished(probe("10.77.9.9", "10.77.9.9", 11003, std::nullopt), "");
  EXPECT_THAT(told, ::testing::ElementsAre(QStringLiteral("Connection to game is bad"),
                                           QStringLiteral("Connection to 10.77.9.9 is bad")));
  // A target that leaves the list forgets what it was told: back, its first
  // state is a new start, not news; the one that stayed is told it recovered.
  insight.keepFurtherAlertsOf({"game.example"});
  told.clear();
  for (int i = 0; i < 2; ++i) {
    insight.furtherProbeFinished(probe("game.example", "10.77.2.2", 0, 20), "game");
    insight.furtherProbeFinished(probe("10.77.9.9", "10.77.9.9", 0, 30), "");
  }
  EXPECT_THAT(told, ::testing::ElementsAre(QStringLiteral("Connection to game recovered")));
  // The first target's statistics are its own four replies.
  EXPECT_EQ(insight.recentStatistics().sent, 2u);
  EXPECT_EQ(insight.recentStatistics().received, 2u);

  const std::string metrics = insight.metrics().render();
  EXPECT_NE(metrics.find("velmora_probes_total{target=\"game.example\",label=\"game\",result=\"timeout\"} 2\n"),
            std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find("velmora_probes_total{target=\"10.77.9.9\",result=\"error\"} 2\n"), std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find("velmora_probes_total{target=\"10.77.1.1\",result=\"success\"} 2\n"), std::string::npos)
      << metrics;

  insight.historyWriter()->flush();
  EXPECT_EQ(history_test::scalar(settings.historyPath,
                                 "SELECT group_concat(row, ' ') FROM (SELECT s.target || '=' || count(*) AS row"
                                 " FROM probe p JOIN source s ON s.id = p.source GROUP BY s.target ORDER BY s.target)"),
            "10.77.1.1=2 10.77.9.9=6 game.example=6");
}

}  // namespace
