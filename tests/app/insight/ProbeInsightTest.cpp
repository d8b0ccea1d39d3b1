// What the program keeps of each probe: the history row and the metrics
// carry how it was measured, so timed TCP connects are never mistaken for
// ICMP round trips.
#include "app/insight/ProbeInsight.h"

#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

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

}  // namespace
