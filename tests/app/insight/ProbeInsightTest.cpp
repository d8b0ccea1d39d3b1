// What the program keeps of each probe: the history row and the metrics
// carry how it was measured, so timed TCP connects are never mistaken for
// ICMP round trips.
#include "app/insight/ProbeInsight.h"

#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>

namespace {

ping::ProbeOutcome outcome(const std::string& method, std::uint32_t status, std::optional<std::int32_t> rtt) {
  ping::ProbeOutcome o;
  o.target = "far.example";
  o.address = ::inet_addr("10.77.2.2");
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

// The gateway is echoed beside an ICMP target only: a timed connect has no
// echo to compare with. Loopback stands in for the gateway.
TEST(ProbeInsight, GatewayIsProbedBesideIcmpTargetsOnly) {
  static int argc = 1;
  static char name[] = "app_insight_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  const std::vector<std::pair<const char*, bool>> cases = {{"icmp", true}, {"tcp:443", false}, {"tcp:80", false}};
  for (const auto& [method, probed] : cases) {
    SCOPED_TRACE(method);
    const history_test::TempFolder dir;
    app::InsightSettings settings;
    settings.historyPath = dir.file("history.sqlite3");
    settings.findGateway = [] { return std::optional<std::uint32_t>(htonl(INADDR_LOOPBACK)); };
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

}  // namespace
