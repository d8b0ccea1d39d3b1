// What the history window reads from the store: a short span by time, the
// last probe, one pass for a range's columns and figures, and the export it
// shares with velmora-history.
#include "HistoryTestSupport.h"
#include "history/HistoryExport.h"
#include "history/HistoryRangeSummary.h"
#include "history/OutageFinder.h"
#include "history/HistoryStore.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace std::chrono_literals;

using history::HistoryStore;
using history::ProbeRecord;
using history_test::TempFolder;

class WindowReads : public ::testing::Test {
 protected:
  void SetUp() override {
    history::StoreResult result;
    store = HistoryStore::open(dir.file("history.sqlite3"), HistoryStore::Mode::ReadWrite, result);
    ASSERT_TRUE(store) << result.message;
  }
  TempFolder dir;
  std::unique_ptr<HistoryStore> store;
};

using Outcome = std::tuple<std::int64_t, bool, std::int64_t>;  // the round trip in microseconds

TEST_F(WindowReads, ASpanComesInTimeOrderWithLossesAsLosses) {
  ASSERT_TRUE(store->append(std::vector<ProbeRecord>{
      {5000, "h", "10.0.0.1", "icmp", 0, 12ms},
      {3000, "h", "10.0.0.1", "icmp", 11010, {}},  // recorded after a clock set back
      {4000, "h", "10.0.0.1", "icmp", 11003, 7ms},   // an error carries no round trip
      {6000, "h", "10.0.0.1", "icmp", 0, 0ms},
  }));
  std::vector<Outcome> seen;
  ASSERT_TRUE(store->readSpan(3000, 6000, [&](std::int64_t t, bool r, std::int64_t rtt) { seen.emplace_back(t, r, rtt); }));
  EXPECT_EQ(seen, (std::vector<Outcome>{{3000, false, 0}, {4000, false, 0}, {5000, true, 12000}}));
  seen.clear();
  ASSERT_TRUE(store->readSpan(6000, 6001, [&](std::int64_t t, bool r, std::int64_t rtt) { seen.emplace_back(t, r, rtt); }));
  EXPECT_EQ(seen, (std::vector<Outcome>{{6000, true, 0}}));
  seen.clear();
  ASSERT_TRUE(store->readSpan(7000, 9000, [&](std::int64_t t, bool r, std::int64_t rtt) { seen.emplace_back(t, r, rtt); }));
  EXPECT_TRUE(seen.empty());
}

TEST_F(WindowReads, TheLastRecordIsTheTargetsStoredLastNotTheLatestInTime) {
  EXPECT_EQ(store->lastRecord(), std::nullopt);
  const ProbeRecord later{9000, "a", "10.0.0.1", "icmp", 0, 3ms};
  const ProbeRecord last{8000, "b", "10.0.0.2", "tcp", 0, 4ms};
  ProbeRecord gateway{9500, "b", "10.0.0.254", "icmp", 0, 1ms};
  gateway.role = history::SourceRole::Gateway;
  ASSERT_TRUE(store->append(std::vector<ProbeRecord>{later, last, gateway}));
  EXPECT_EQ(store->lastRecord(), last) << "the gateway's probes tell nothing of the method";
}

TEST_F(WindowReads, ARangeSummaryDrawsTheRangeAndCountsFromItsStartWithTheGatewayApart) {
  ProbeRecord gateway{2500, "h", "10.0.0.254", "icmp", 0, 3ms};
  gateway.role = history::SourceRole::Gateway;
  ASSERT_TRUE(store->append(std::vector<ProbeRecord>{
      {900, "h", "10.0.0.1", "icmp", 0, 500ms},  // before the range
      {1000, "h", "10.0.0.1", "icmp", 0, 10ms},
      {2000, "h", "10.0.0.1", "icmp", 11010, {}},
      gateway,
      {3000, "h", "10.0.0.1", "icmp", 0, 30ms},
      {4000, "h", "10.0.0.1", "icmp", 0, 20ms},
      {5000, "h", "10.0.0.1", "icmp", 0, 999ms},  // at the range's end: not drawn, but counted (it ends now)
  }));
  history::RangeRequest request{1000, 5000, 4, 1500};
  const history::RangeSummary s = history::summarizeRange(*store, request);
  ASSERT_TRUE(s.result) << s.result.message;
  EXPECT_EQ(s.statistics.sent, 5u);
  EXPECT_EQ(s.statistics.received, 4u);
  EXPECT_DOUBLE_EQ(*s.statistics.minMs, 10);
  EXPECT_DOUBLE_EQ(*s.statistics.maxMs, 999);
  ASSERT_EQ(s.columns.size(), 4u);
  EXPECT_EQ(s.columns[0].received, 1u);
  EXPECT_EQ(s.columns[1].lost(), 1u);
  EXPECT_EQ(s.columns[2].maxMs, 30);
  EXPECT_EQ(s.columns[3].maxMs, 20);
  EXPECT_TRUE(s.columns[3].joinsPrevious);
  ASSERT_EQ(s.gatewayColumns.size(), 4u);
  EXPECT_EQ(s.gatewayColumns[1].received, 1u);
  EXPECT_EQ(s.gatewayColumns[1].maxMs, 3);
  EXPECT_EQ(s.gatewayColumns[0].sent + s.gatewayColumns[2].sent + s.gatewayColumns[3].sent, 0u);
  ASSERT_TRUE(s.last);
  EXPECT_EQ(s.last->roundTrip, 999ms);
}

TEST_F(WindowReads, LongRangesDrawFromTheMinuteSummariesAsTheProbesWould) {
  // Four hours at one probe every 20 s, an hour missing, one slow reply
  // and one loss: the columns from the summaries match those from the
  // probes, which a range with narrow columns reads.
  const std::int64_t hour = 3600 * 1000, start = 1'765'000'000'000 / hour * hour;
  std::vector<ProbeRecord> records;
  for (std::int64_t t = start; t < start + 4 * hour; t += 20'000) {
    if (t >= start + 2 * hour && t < start + 3 * hour) continue;
    if (t == start + 30 * 60'000) records.push_back({t, "h", "10.0.0.1", "icmp", 11010, {}});
    else records.push_back({t, "h", "10.0.0.1", "icmp", 0, t == start + 3 * hour + 20'000 ? 400ms : 10ms});
  }
  ASSERT_TRUE(store->append(records));
  ASSERT_TRUE(store->hasSummaries());
  // Eight columns of half an hour: from the summaries.
  const history::RangeSummary s = history::summarizeRange(*store, {start, start + 4 * hour, 8, 61'000});
  ASSERT_TRUE(s.result) << s.result.message;
  history::ColumnReducer probes(start, start + 4 * hour, 8, 61'000);
  for (const ProbeRecord& r : records)
    probes.add(r.utcMs, r.status == 0, static_cast<std::int32_t>(r.roundTrip.value_or(0us).count() / 1000));
  const std::vector<history::GraphColumn> expected = probes.finish();
  ASSERT_EQ(s.columns.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.columns[i].sent, expected[i].sent);
    EXPECT_EQ(s.columns[i].received, expected[i].received);
    EXPECT_EQ(s.columns[i].minMs, expected[i].minMs);
    EXPECT_EQ(s.columns[i].maxMs, expected[i].maxMs);
    EXPECT_EQ(s.columns[i].afterGap, expected[i].afterGap);
    EXPECT_EQ(s.columns[i].joinsPrevious, expected[i].joinsPrevious);
  }
  EXPECT_EQ(s.columns[1].lost(), 1u);
  EXPECT_EQ(s.columns[4].sent, 0u);
  EXPECT_TRUE(s.columns[6].afterGap);
  EXPECT_EQ(s.columns[6].maxMs, 400);
  EXPECT_EQ(s.statistics.sent, records.size());
}

TEST_F(WindowReads, ExportStopsWhereTheSinkRefusesAndClosesJsonOtherwise) {
  std::string text;
  auto into = [&](std::string_view piece) {
    text += piece;
    return true;
  };
  // Nothing recorded: the header alone, or an empty array.
  EXPECT_TRUE(history::exportRows(*store, {}, history::ExportFormat::Csv, into));
  EXPECT_EQ(text, "time_utc,target,address,method,status,rtt_ms\r\n");
  text.clear();
  EXPECT_TRUE(history::exportRows(*store, {}, history::ExportFormat::Json, into));
  EXPECT_EQ(text, "[]\n");

  ASSERT_TRUE(store->append(std::vector<ProbeRecord>{{0, "a,b", "1.2.3.4", "icmp", 0, 5ms},
                                                     {1, "c\"d", "1.2.3.4", "icmp", 11010, {}}}));
  text.clear();
  EXPECT_TRUE(history::exportRows(*store, {}, history::ExportFormat::Csv, into));
  EXPECT_EQ(text,
            "time_utc,target,address,method,status,rtt_ms\r\n"
            "1970-01-01T00:00:00.000Z,\"a,b\",1.2.3.4,icmp,0,5.000\r\n"
            "1970-01-01T00:00:00.001Z,\"c\"\"d\",1.2.3.4,icmp,11010,\r\n");

  // A full disk after the header: the export ends at once and says so.
  int pieces = 0;
  const history::ExportResult refused =
      history::exportRows(*store, {}, history::ExportFormat::Json, [&](std::string_view) { return ++pieces < 2; });
  EXPECT_FALSE(refused);
  EXPECT_FALSE(refused.written);
  EXPECT_TRUE(refused.store);
  EXPECT_EQ(pieces, 2);
  EXPECT_EQ(refused.rows, 0u);
}

}  // namespace

namespace {

// The outages of a range found through the summaries are those a scan of
// every probe finds: across a minute's border, at the range's start and
// end, cut by a pause of the program, and not for two lost in a row.
TEST_F(WindowReads, OutagesFoundThroughTheSummariesAreThoseOfEveryProbe) {
  const std::int64_t minute = 60'000, start = 1'765'000'000'000 / minute * minute;
  std::vector<ProbeRecord> records;
  auto lostAt = [](std::int64_t from, std::int64_t to, std::int64_t t) { return t >= from && t < to; };
  for (std::int64_t t = start; t < start + 90 * minute; t += 2000) {
    if (t >= start + 40 * minute && t < start + 45 * minute) continue;  // the program was not running
    const bool lost = lostAt(start, start + 6000, t) ||                                        // at the start
                      lostAt(start + 9 * minute + 50'000, start + 10 * minute + 20'000, t) ||  // over a border
                      lostAt(start + 20 * minute, start + 20 * minute + 4000, t) ||            // two only
                      lostAt(start + 39 * minute + 54'000, start + 46 * minute, t) ||          // around the pause
                      lostAt(start + 89 * minute, start + 90 * minute, t) ||                   // still going on
                      (t / 2000) % 97 == 0;                                                    // now and then
    records.push_back(lost ? ProbeRecord{t, "h", "10.0.0.1", "icmp", 11010, {}}
                           : ProbeRecord{t, "h", "10.0.0.1", "icmp", 0, 20ms});
  }
  ASSERT_TRUE(store->append(records));
  for (const auto& [from, to] : {std::pair(start, start + 90 * minute), std::pair(start + 10 * minute, start + 40 * minute)}) {
    history::OutageScanner scanner(7000, history::kOutageProbes);
    for (const ProbeRecord& r : records)
      if (r.utcMs >= from && r.utcMs < to) scanner.add(r.utcMs, r.status == 0);
    const std::vector<history::Outage> expected = scanner.finish();
    std::vector<history::Outage> found;
    ASSERT_TRUE(history::findOutages(*store, from, to, 7000, history::SourceRole::Target, found));
    EXPECT_EQ(found, expected);
    if (from == start) {
      EXPECT_EQ(found.size(), 5u);
    }
  }
}

}  // namespace
