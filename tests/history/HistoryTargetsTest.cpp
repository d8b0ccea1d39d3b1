// Several targets in one history file: listed in the order first recorded,
// and a range's columns, figures, outages, hover span and export read for
// one target (or a few) without the others'.
#include "HistoryTestSupport.h"
#include "history/HistoryExport.h"
#include "history/HistoryRangeSummary.h"
#include "history/HistoryStore.h"
#include "history/OutageFinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using history::HistoryStore;
using history::ProbeRecord;
using history::SourceRole;

constexpr std::int64_t kStart = 1'765'000'800'000;  // a whole hour, UTC
constexpr std::int64_t kSecond = 1000;

// Three targets probed side by side each second for ten minutes: a.test
// answers in 10 ms, b.test in 100 ms but is silent for a minute in the
// middle, c.test in 250 ms; and the gateway, which is no target.
std::vector<ProbeRecord> threeTargets() {
  std::vector<ProbeRecord> records;
  for (std::int64_t i = 0; i < 600; ++i) {
    const std::int64_t at = kStart + i * kSecond;
    records.push_back({at, "a.test", "192.0.2.1", "icmp", 0, 10ms});
    if (i >= 300 && i < 360)
      records.push_back({at + 1, "b.test", "192.0.2.2", "icmp", 11010, {}});
    else
      records.push_back({at + 1, "b.test", "192.0.2.2", "icmp", 0, 100ms});
    records.push_back({at + 2, "c.test", "2001:db8::3", "icmp", 0, 250ms});
    ProbeRecord gateway{at + 3, "192.0.2.254", "192.0.2.254", "icmp", 0, 1ms};
    gateway.role = SourceRole::Gateway;
    records.push_back(gateway);
  }
  return records;
}

class HistoryTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    history::StoreResult result;
    store = HistoryStore::open(folder.file("history.sqlite3"), HistoryStore::Mode::ReadWrite, result);
    ASSERT_TRUE(store) << result.message;
    ASSERT_TRUE(store->append(threeTargets()));
  }
  history_test::TempFolder folder;
  std::unique_ptr<HistoryStore> store;
};

TEST_F(HistoryTargets, ListedOnceEachInTheOrderFirstRecorded) {
  // A second address for a.test (the name moved) is still one target.
  ASSERT_TRUE(store->append(std::vector<ProbeRecord>{{kStart + 601 * kSecond, "a.test", "192.0.2.9", "icmp", 0, 11ms}}));
  std::vector<std::string> targets;
  ASSERT_TRUE(store->targets(SourceRole::Target, targets));
  EXPECT_EQ(targets, (std::vector<std::string>{"a.test", "b.test", "c.test"}));
  ASSERT_TRUE(store->targets(SourceRole::Gateway, targets));
  EXPECT_EQ(targets, (std::vector<std::string>{"192.0.2.254"}));
}

TEST_F(HistoryTargets, ARangeReadForOneTargetHoldsThatTargetsProbesOnly) {
  history::RangeRequest request{kStart, kStart + 600 * kSecond, 600, 4 * kSecond};
  const struct {
    const char* target;
    std::size_t sent, received;
    double medianMs;
    std::size_t outages;
  } cases[] = {{"a.test", 600, 600, 10, 0}, {"b.test", 600, 540, 100, 1}, {"c.test", 600, 600, 250, 0}};
  for (const auto& c : cases) {
    const history::RangeSummary summary = history::summarizeRange(*store, request, std::string(c.target));
    ASSERT_TRUE(summary.result) << summary.result.message;
    EXPECT_EQ(summary.statistics.sent, c.sent) << c.target;
    EXPECT_EQ(summary.statistics.received, c.received) << c.target;
    ASSERT_TRUE(summary.statistics.p50Ms) << c.target;
    EXPECT_DOUBLE_EQ(*summary.statistics.p50Ms, c.medianMs) << c.target;
    // One column a second, one probe of the target in each.
    std::uint64_t columnProbes = 0;
    for (const auto& column : summary.columns) {
      columnProbes += column.sent;
      if (column.received) {
        EXPECT_EQ(column.p50Ms, c.medianMs) << c.target;
      }
    }
    EXPECT_EQ(columnProbes, c.sent) << c.target;
    ASSERT_EQ(summary.outages.size(), c.outages) << c.target;
    // The gateway stays whole beside any target.
    EXPECT_EQ(summary.gatewayStatistics.sent, 600u) << c.target;
  }
  // b.test's silent minute, found through the minutes' runs and probe by
  // probe alike, and only for b.test.
  for (const std::uint64_t minimum : {history::kOutageProbes, std::uint64_t{1}}) {
    std::vector<history::Outage> outages;
    ASSERT_TRUE(history::findOutages(*store, kStart, kStart + 600 * kSecond, 4 * kSecond, SourceRole::Target, outages,
                                     minimum, std::string("b.test")));
    ASSERT_EQ(outages.size(), 1u) << minimum;
    EXPECT_EQ(outages[0].startUtcMs, kStart + 300 * kSecond + 1) << minimum;
    EXPECT_EQ(outages[0].lost, 60u) << minimum;
    ASSERT_TRUE(history::findOutages(*store, kStart, kStart + 600 * kSecond, 4 * kSecond, SourceRole::Target, outages,
                                     minimum, std::string("a.test")));
    EXPECT_TRUE(outages.empty()) << minimum;
  }
  // Without a target, every target's probes together, as before.
  const history::RangeSummary all = history::summarizeRange(*store, request);
  EXPECT_EQ(all.statistics.sent, 1800u);

  // What lies under the pointer: the chosen target's probes.
  std::vector<std::int64_t> rtts;
  ASSERT_TRUE(store->readSpan(
      kStart + 100 * kSecond, kStart + 103 * kSecond,
      [&](std::int64_t, bool, std::int64_t rttUs) { rtts.push_back(rttUs); }, SourceRole::Target,
      std::string("c.test")));
  EXPECT_EQ(rtts, (std::vector<std::int64_t>(3, 250'000)));
}

TEST_F(HistoryTargets, AnExportOfSomeTargetsKeepsTheLayoutAndNamesEachRowsTarget) {
  HistoryStore::Query query;
  query.sinceUtcMs = kStart + 599 * kSecond;
  for (const auto format : {history::ExportFormat::Csv, history::ExportFormat::Json}) {
    std::string all, some;
    const history::ExportResult whole =
        history::exportRows(*store, query, format, [&](std::string_view t) { return all.append(t), true; });
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole.rows, 3u);
    const history::ExportResult result = history::exportRows(
        *store, query, format, [&](std::string_view t) { return some.append(t), true; },
        std::vector<std::string>{"a.test", "c.test"});
    ASSERT_TRUE(result);
    EXPECT_EQ(result.rows, 2u);
    if (format == history::ExportFormat::Csv) {
      EXPECT_EQ(some,
                "time_utc,target,address,method,status,rtt_ms\r\n"
                "2025-12-06T06:09:59.000Z,a.test,192.0.2.1,icmp,0,10.000\r\n"
                "2025-12-06T06:09:59.002Z,c.test,2001:db8::3,icmp,0,250.000\r\n");
    } else {
      EXPECT_EQ(some,
                "[\n"
                "{\"time_utc\":\"2025-12-06T06:09:59.000Z\",\"target\":\"a.test\",\"address\":\"192.0.2.1\","
                "\"method\":\"icmp\",\"status\":0,\"rtt_ms\":10.000},\n"
                "{\"time_utc\":\"2025-12-06T06:09:59.002Z\",\"target\":\"c.test\",\"address\":\"2001:db8::3\","
                "\"method\":\"icmp\",\"status\":0,\"rtt_ms\":250.000}\n"
                "]\n");
    }
    // Every target's rows without the list, as before.
    EXPECT_NE(all.find("b.test"), std::string::npos);
  }
}

}  // namespace
