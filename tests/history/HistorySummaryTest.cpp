// The summaries beside the probes: statistics read from them match the
// probe-by-probe computation exactly (percentiles, sums, the successive
// differences) and the RFC 3550 jitter to the last digits; they survive
// batches, retention, a wall clock set back, and a file from before them.
#include "HistoryTestSupport.h"
#include "history/ColumnReduction.h"
#include "history/HistoryStore.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using history::HistoryStore;
using history::ProbeRecord;
using history::SourceRole;
using history::StoreResult;
using history_test::scalar;
using history_test::TempFolder;
using insight::ProbeStatistics;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Minute and hour boundaries fall at kDay0 plus multiples of 60000 and 3600000 ms, which the
// ranges below rely on.
constexpr std::int64_t kDay0 = 1'765'000'800'000;  // a whole hour, UTC

std::unique_ptr<HistoryStore> openStore(const std::string& path, HistoryStore::Mode mode = HistoryStore::Mode::ReadWrite) {
  StoreResult result;
  auto store = HistoryStore::open(path, mode, result);
  EXPECT_TRUE(store) << result.message;
  return store;
}

// What the statistics were before there were summaries: every probe in the
// range, in the order recorded.
ProbeStatistics probeByProbe(const HistoryStore& store, const HistoryStore::Query& query) {
  insight::StatisticsAccumulator accumulator;
  // Each outcome's round trip arrives in microseconds and is turned into fractional milliseconds
  // before it is added, so this reference keeps sub-millisecond detail.
  EXPECT_TRUE(store.readOutcomes(query, [&](std::int64_t, bool received, std::int64_t rttUs) {
    accumulator.add({0, 0, received, static_cast<double>(rttUs) / 1000.0});
  }));
  return accumulator.finish();
}

ProbeStatistics summarised(const HistoryStore& store, const HistoryStore::Query& query) {
  ProbeStatistics s;
  // The store's own path, which may use summaries. The result converts to true on success and
  // carries a message otherwise.
  const StoreResult result = store.statistics(query, s);
  EXPECT_TRUE(result) << result.message;
  return s;
}

// Two decimals, or "-" when there is no value, so a jitter close enough numerically must also
// print the same.
std::string printed(const std::optional<double>& v) {
  if (!v) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", *v);
  return text;
}

// Every figure must be exactly equal except jitter. Jitter may differ by 1e-9 relative, or 1e-9
// absolute when under 1 ms, and must still print identically to two decimals.
void expectSame(const ProbeStatistics& got, const ProbeStatistics& want) {
  EXPECT_EQ(got.sent, want.sent);
  EXPECT_EQ(got.received, want.received);
  EXPECT_EQ(got.lossPercent, want.lossPercent);
  EXPECT_EQ(got.minMs, want.minMs);
  EXPECT_EQ(got.maxMs, want.maxMs);
  EXPECT_EQ(got.avgMs, want.avgMs);
  EXPECT_EQ(got.stddevMs, want.stddevMs);
  EXPECT_EQ(got.p50Ms, want.p50Ms);
  EXPECT_EQ(got.p95Ms, want.p95Ms);
  EXPECT_EQ(got.meanAbsoluteDiffMs, want.meanAbsoluteDiffMs);
  ASSERT_EQ(got.jitterMs.has_value(), want.jitterMs.has_value());
  if (want.jitterMs) {
    EXPECT_NEAR(*got.jitterMs, *want.jitterMs, 1e-9 * std::max(1.0, *want.jitterMs));
  }
  EXPECT_EQ(printed(got.jitterMs), printed(want.jitterMs));
}

// Probes every periodMs from start: replies of 1 to 400 ms with now and then
// a slow one, one in forty lost, written in batches of a few as the program
// does. The name resolves to two addresses in turn, as names behind a
// round-robin DNS do.
std::vector<ProbeRecord> generated(std::int64_t start, std::int64_t count, std::int64_t periodMs, const std::string& target,
                                   unsigned seed, SourceRole role = SourceRole::Target) {
  // Random numbers are drawn in a fixed order per probe: loss, slowness, time offset, then the
  // reply only when not lost. A seed therefore always gives the same records.
  std::mt19937 random(seed);
  std::vector<ProbeRecord> records;
  for (std::int64_t i = 0; i < count; ++i) {
    const bool lost = random() % 40 == 0;
    const int slow = random() % 500 == 0 ? 2000 : 0;
    ProbeRecord r{start + i * periodMs + static_cast<std::int64_t>(random() % 300), target,
                  i % 2 ? "192.0.2.7" : "198.51.100.7", "icmp",
                  lost ? 11010U : 0U,
                  lost ? std::nullopt : std::optional<microseconds>(milliseconds(1 + static_cast<int>(random() % 400) + slow))};
    r.role = role;
    records.push_back(r);
  }
  return records;
}

void appendInBatches(HistoryStore& store, const std::vector<ProbeRecord>& records, std::size_t batch = 7) {
  // The last batch takes what is left. For example, 20 records go in as 7, 7 and 6.
  for (std::size_t i = 0; i < records.size(); i += batch) {
    const std::size_t n = std::min(batch, records.size() - i);
    // An ASSERT here returns only from this helper; the test goes on, but the failure is still
    // recorded.
    ASSERT_TRUE(store.append(std::span(records).subspan(i, n)));
  }
}

// Two days of probes to a first target, then one to a second, with the
// gateway probed beside them throughout.
struct TwoTargets {
  // Members initialise in declaration order: path needs dir, and store needs path.
  TempFolder dir;
  std::string path = dir.file("h.sqlite3");
  std::unique_ptr<HistoryStore> store = openStore(path);
  TwoTargets() {
    std::vector<ProbeRecord> records;
    // 17280 probes every 10 s over two days to the first target, then 8640 over the third day to
    // the second target.
    const auto first = generated(kDay0, 2 * 8640, 10000, "first.example", 1);
    const auto second = generated(kDay0 + 2 * 86400000LL, 8640, 10000, "second.example", 2);
    // 25920 gateway probes, 5 s offset, over all three days: as many as both targets together.
    auto gateway = generated(kDay0 + 5000, 3 * 8640, 10000, "192.0.2.1", 3, SourceRole::Gateway);
    // Each target probe is followed by one gateway probe. The counts are equal, so every gateway
    // probe is written.
    for (std::size_t i = 0, g = 0; i < first.size() + second.size(); ++i) {
      records.push_back(i < first.size() ? first[i] : second[i - first.size()]);
      if (g < gateway.size()) records.push_back(gateway[g++]);
    }
    appendInBatches(*store, records);
  }
};

// Round trips as measured, in microseconds: the minutes' sums keep them, so
// the figures over whole hours are those of every probe; the percentiles
// come from the hours' counts per whole millisecond and are the exact
// ones cut to the millisecond.
TEST(HistorySummaries, MicrosecondsSumUpExactlyAndPercentilesToTheMillisecond) {
  TempFolder dir;
  auto store = openStore(dir.file("h.sqlite3"));
  ASSERT_TRUE(store);
  std::mt19937 random(11);
  std::vector<ProbeRecord> records;
  // 1080 probes every 10 s cover three whole hours. Replies are 20 to 3019 µs, so they are rarely
  // whole milliseconds.
  for (std::int64_t i = 0; i < 3 * 360; ++i) {
    const bool lost = random() % 30 == 0;
    records.push_back({kDay0 + i * 10000, "lan.example", "192.0.2.5", "icmp", lost ? 11010U : 0U,
                       lost ? std::nullopt : std::optional<microseconds>(microseconds(20 + random() % 3000))});
  }
  appendInBatches(*store, records);
  HistoryStore::Query query;
  query.sinceUtcMs = kDay0;  // a whole hour: all of it from the summaries
  const ProbeStatistics raw = probeByProbe(*store, query), summed = summarised(*store, query);
  ASSERT_GT(raw.received, 1000u);
  // A fractional median is what makes the floor comparisons below a real test of cutting to the
  // millisecond.
  ASSERT_NE(*raw.p50Ms, std::floor(*raw.p50Ms)) << "the replies are not whole milliseconds";
  EXPECT_EQ(summed.sent, raw.sent);
  EXPECT_EQ(summed.minMs, raw.minMs);
  EXPECT_EQ(summed.maxMs, raw.maxMs);
  EXPECT_EQ(summed.avgMs, raw.avgMs);
  EXPECT_EQ(summed.stddevMs, raw.stddevMs);
  EXPECT_EQ(summed.meanAbsoluteDiffMs, raw.meanAbsoluteDiffMs);
  // The summed jitter need only agree to 1e-9 ms, not bit for bit.
  EXPECT_NEAR(*summed.jitterMs, *raw.jitterMs, 1e-9);
  EXPECT_EQ(summed.p50Ms, std::floor(*raw.p50Ms));
  EXPECT_EQ(summed.p95Ms, std::floor(*raw.p95Ms));
}

TEST(HistorySummaries, StatisticsMatchTheProbeByProbeComputation) {
  TwoTargets h;
  ASSERT_TRUE(h.store);
  ASSERT_TRUE(h.store->hasSummaries());
  struct Case {
    const char* name;
    std::int64_t since;
    std::optional<std::string> target;
    SourceRole role;
  };
  // The starts fall inside an hour, on an hour, and mid-minute. The last two cases select nothing:
  // one starts after every probe, and the other names a target with no probes.
  const std::vector<Case> cases = {
      {"everything", 0, {}, SourceRole::Target},
      {"from inside an hour", kDay0 + 7 * 3600000 + 1234567, {}, SourceRole::Target},
      {"from a whole hour", kDay0 + 30 * 3600000LL, {}, SourceRole::Target},
      {"from the middle of a minute", kDay0 + 20 * 3600000LL + 30000, {}, SourceRole::Target},
      {"the last half hour only", kDay0 + 3 * 86400000LL - 1800000, {}, SourceRole::Target},
      {"the first target", kDay0 + 5 * 3600000 + 1, std::string("first.example"), SourceRole::Target},
      {"the second target", 0, std::string("second.example"), SourceRole::Target},
      {"the gateway", kDay0 + 3600000 + 59999, {}, SourceRole::Gateway},
      {"nothing that recent", kDay0 + 4 * 86400000LL, {}, SourceRole::Target},
      {"a target never probed", 0, std::string("nobody"), SourceRole::Target},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryStore::Query query;
    query.sinceUtcMs = c.since;
    query.target = c.target;
    query.role = c.role;
    expectSame(summarised(*h.store, query), probeByProbe(*h.store, query));
  }
  // The gateway's probes never count towards the targets'.
  HistoryStore::Query all;
  // 3 × 8640 = 25920 is what both targets sent together. The gateway's equal number is left out of
  // a default query.
  EXPECT_EQ(summarised(*h.store, all).sent, 3U * 8640);
}

TEST(HistorySummaries, WholeHoursAreReadFromTheSummaries) {
  // Probes taken out behind the summaries' back still count where the
  // summaries stand for them: proof the long range was not read probe by
  // probe, although the target's address changed at every probe. The first
  // hour of the range is read probe by probe.
  TwoTargets h;
  ASSERT_TRUE(h.store);
  HistoryStore::Query query;
  // Half an hour in, so the range starts inside the first hour.
  query.sinceUtcMs = kDay0 + 1800000;
  const ProbeStatistics before = summarised(*h.store, query);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(h.path.c_str(), &db), SQLITE_OK);
  // Removes hours 3 to 13 of the raw probes: about 3600 target and 3600 gateway probes. The minute
  // summaries are left untouched.
  const std::string remove = "DELETE FROM probe WHERE at_ms BETWEEN " + std::to_string(kDay0 + 3 * 3600000) + " AND " +
                             std::to_string(kDay0 + 13 * 3600000);
  ASSERT_EQ(sqlite3_exec(db, remove.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  const int deleted = sqlite3_changes(db);
  sqlite3_close(db);
  ASSERT_GT(deleted, 1000);
  // The summarised count is unchanged while the raw count drops, so those hours came from
  // summaries.
  EXPECT_EQ(summarised(*h.store, query).sent, before.sent);
  EXPECT_LT(probeByProbe(*h.store, query).sent, before.sent);
}

TEST(HistorySummaries, RangesTheSummariesCannotStandForAreCountedProbeByProbe) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::int64_t, const char*>> probes;  // time after kDay0, target
  };
  // In the first case, probes at 10:05 and 10:15 follow minutes 11 to 14. In the second, target b
  // interrupts a within minute 10 and again within minute 11.
  const std::vector<Case> cases = {
      // The clock was set back five minutes: minute 10 gets probes again
      // after minutes 11 to 14.
      {"clock set back",
       {{600000, "a"}, {610000, "a"}, {660000, "a"}, {720000, "a"}, {840000, "a"}, {605000, "a"}, {615000, "a"},
        {900000, "a"}}},
      // The user went to another target and came back within one minute.
      {"target changed and back",
       {{600000, "a"}, {610000, "b"}, {620000, "a"}, {680000, "a"}, {690000, "b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    auto store = openStore(dir.file("h.sqlite3"));
    ASSERT_TRUE(store);
    std::vector<ProbeRecord> records;
    int rtt = 10;
    // Round trips are 17, 24, 31 … ms, one per probe, so each probe is told apart.
    for (const auto& [t, target] : c.probes) records.push_back({kDay0 + t, target, "192.0.2.9", "icmp", 0, milliseconds(rtt += 7)});
    // The third probe is made lost, so losses are part of the disordered ranges.
    records[2].status = 11010;
    records[2].roundTrip.reset();
    // Batches of two put the disorder across several appends.
    appendInBatches(*store, records, 2);
    // Checked for every target together and for target a alone.
    for (const std::optional<std::string>& target : {std::optional<std::string>(), std::optional<std::string>("a")}) {
      HistoryStore::Query query;
      query.target = target;
      const ProbeStatistics want = probeByProbe(*store, query);
      ASSERT_GT(want.sent, 2U);
      expectSame(summarised(*store, query), want);
    }
  }
}

TEST(HistorySummaries, RetentionCutInsideAMinuteKeepsThemRight) {
  TempFolder dir;
  auto store = openStore(dir.file("h.sqlite3"));
  ASSERT_TRUE(store);
  // 2000 probes every 7 s, about 3.9 hours, written 50 at a time.
  appendInBatches(*store, generated(kDay0, 2000, 7000, "t", 4), 50);
  // 03:25:30.5, inside a minute and an hour.
  ASSERT_TRUE(store->deleteBefore(kDay0 + 3 * 3600000 + 25 * 60000 + 30500));
  // Ranges from the start, from the whole hour of the cut, and from just inside the next hour.
  for (const std::int64_t since : {std::int64_t{0}, kDay0 + 3 * 3600000, kDay0 + 4 * 3600000 + 1}) {
    SCOPED_TRACE(since);
    HistoryStore::Query query;
    query.sinceUtcMs = since;
    expectSame(summarised(*store, query), probeByProbe(*store, query));
  }
  // Every minute before the one holding the cut is gone from the summaries; the cut minute itself
  // may stay.
  EXPECT_EQ(scalar(dir.file("h.sqlite3"), "SELECT count(*) FROM probe_minute WHERE minute < " +
                                            std::to_string((kDay0 + 3 * 3600000 + 25 * 60000) / 60000)),
            "0");
}

// The first version of the file, as the program wrote it before roles and
// summaries.
std::vector<std::optional<microseconds>> roundTripsOf(const std::vector<ProbeRecord>& records) {
  std::vector<std::optional<microseconds>> out;
  for (const ProbeRecord& r : records) out.push_back(r.roundTrip);
  return out;
}

std::vector<std::optional<microseconds>> roundTrips(const HistoryStore& store) {
  std::vector<ProbeRecord> rows;
  // An empty query reads every probe in recorded order.
  EXPECT_TRUE(store.read({}, [&](const HistoryStore::Row& row) {
    rows.push_back(row.record);
    return true;
  }));
  return roundTripsOf(rows);
}

void writeFirstVersion(const std::string& path, const std::vector<ProbeRecord>& records) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // The first schema: round trips in whole milliseconds as rtt_ms, no roles, no summaries, and
  // user_version 1.
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL;"
                         "CREATE TABLE source(id INTEGER PRIMARY KEY, target TEXT NOT NULL, address TEXT NOT NULL,"
                         " method TEXT NOT NULL, UNIQUE(target, address, method));"
                         "CREATE TABLE probe(id INTEGER PRIMARY KEY, at_ms INTEGER NOT NULL,"
                         " source INTEGER NOT NULL REFERENCES source(id), status INTEGER NOT NULL, rtt_ms INTEGER);"
                         "CREATE INDEX probe_by_time ON probe(at_ms);"
                         "PRAGMA user_version = 1;"
                         "BEGIN;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_stmt* source = nullptr;
  sqlite3_stmt* probe = nullptr;
  // INSERT OR IGNORE with UNIQUE(target, address, method) leaves one source row per address,
  // however many probes use it.
  sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO source(target, address, method) VALUES(?1, ?2, 'icmp')", -1, &source,
                     nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO probe(at_ms, source, status, rtt_ms)"
                     " VALUES(?1, (SELECT id FROM source WHERE target = ?2), ?3, ?4)",
                     -1, &probe, nullptr);
  // The whole file is written inside the one transaction begun above and committed after the loop.
  for (const ProbeRecord& r : records) {
    sqlite3_bind_text(source, 1, r.target.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(source, 2, r.address.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(source);
    sqlite3_reset(source);
    sqlite3_bind_int64(probe, 1, r.utcMs);
    sqlite3_bind_text(probe, 2, r.target.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(probe, 3, r.status);
    // That version kept whole milliseconds.
    if (r.roundTrip)
      sqlite3_bind_int64(probe, 4, std::chrono::duration_cast<milliseconds>(*r.roundTrip).count());
    else
      sqlite3_bind_null(probe, 4);
    ASSERT_EQ(sqlite3_step(probe), SQLITE_DONE);
    sqlite3_reset(probe);
  }
  sqlite3_finalize(source);
  sqlite3_finalize(probe);
  ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

TEST(HistorySummaries, AFileFromBeforeThemIsUpgradedOnceAndReadAsItWasUntilThen) {
  TempFolder dir;
  const std::string path = dir.file("h.sqlite3");
  // 6000 probes every 30 s cover 50 hours.
  const auto records = generated(kDay0, 6000, 30000, "old.example", 5);
  writeFirstVersion(path, records);
  HistoryStore::Query query;
  // 17 ms into the second hour, so part of an hour is in the range.
  query.sinceUtcMs = kDay0 + 3600000 + 17;
  ProbeStatistics before;
  {
    // A reader leaves the file alone and counts probe by probe.
    auto reader = openStore(path, HistoryStore::Mode::ReadOnly);
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->hasSummaries());
    before = summarised(*reader, query);
    EXPECT_EQ(before.sent, probeByProbe(*reader, query).sent);
    EXPECT_EQ(scalar(path, "PRAGMA user_version"), "1");
    // Its whole milliseconds read as microseconds.
    EXPECT_EQ(roundTrips(*reader), roundTripsOf(records));
  }
  // Opening for writing upgrades the file, as the version check below shows.
  auto store = openStore(path);
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->hasSummaries());
  EXPECT_EQ(scalar(path, "PRAGMA user_version"), "5");
  // Stored as microseconds now: every reply kept, times a thousand.
  EXPECT_EQ(roundTrips(*store), roundTripsOf(records));
  EXPECT_EQ(scalar(path, "SELECT count(*) FROM pragma_table_info('probe') WHERE name = 'rtt_ms'"), "0");
  // Every source carried over from the old file is a target.
  EXPECT_EQ(scalar(path, "SELECT group_concat(DISTINCT role) FROM source"), "target");
  EXPECT_EQ(scalar(path, "PRAGMA integrity_check"), "ok");
  expectSame(summarised(*store, query), before);
  // The upgrade sums every old probe into the minutes.
  EXPECT_EQ(scalar(path, "SELECT sum(sent) FROM probe_minute"), "6000");
  // Probes go on into the same minutes and sources after the upgrade.
  const auto more = generated(kDay0 + 6000 * 30000LL, 500, 30000, "old.example", 6);
  appendInBatches(*store, more);
  expectSame(summarised(*store, query), probeByProbe(*store, query));
  // The new probes reuse the two address sources of old.example instead of adding rows.
  EXPECT_EQ(scalar(path, "SELECT count(*) FROM source"), "2");
  EXPECT_EQ(scalar(path, "SELECT count(*) FROM series"), "1");
}

// A file whose minutes were summed up before their round trips were kept
// in steps: read as it is, a bucket has no spread; opened for writing it
// is upgraded once and every minute gets its steps, counting each reply.
TEST(HistorySummaries, MinutesFromBeforeTheStepsGetThemOnUpgrade) {
  TempFolder dir;
  const std::string path = dir.file("h.sqlite3");
  // 3000 probes every 7 s, about 5.8 hours.
  const auto records = generated(kDay0, 3000, 7000, "t.example", 9);
  {
    auto store = openStore(path);
    ASSERT_TRUE(store);
    appendInBatches(*store, records, 500);
  }
  {
    // What the version before left: the same tables without the steps.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string drop;
    // These columns are dropped to leave the minute table without steps or loss runs.
    for (const char* column :
         {"rtt_steps", "lead_lost", "lead_start", "first_reply", "trail_lost", "trail_start", "last_at", "lost_runs"})
      drop += std::string("ALTER TABLE probe_minute DROP COLUMN ") + column + ";";
    ASSERT_EQ(sqlite3_exec(db, (drop + history_test::kBackToWholeMilliseconds + "PRAGMA user_version = 3;").c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  HistoryStore::BucketQuery query;
  query.fromUtcMs = kDay0;
  query.toUtcMs = kDay0 + 3000 * 7000LL;
  query.widthMs = 60000;
  // Totals received probes and the replies counted in the buckets' step counts, to compare the
  // two.
  auto replies = [&](const HistoryStore& store) {
    std::uint64_t received = 0, counted = 0;
    EXPECT_TRUE(store.readBuckets(query, [&](const HistoryStore::Bucket& b) {
      received += b.received;
      counted += b.replies.total();
      return true;
    }));
    return std::pair(received, counted);
  };
  // Each received bucket's extremes, which the upgrade must keep.
  auto extremes = [&](const HistoryStore& store) {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    EXPECT_TRUE(store.readBuckets(query, [&](const HistoryStore::Bucket& b) {
      if (b.received) out.emplace_back(*b.minMs, *b.maxMs);
      return true;
    }));
    return out;
  };
  ProbeStatistics asItWas;
  std::vector<std::pair<std::int32_t, std::int32_t>> extremesAsTheyWere;
  {
    auto reader = openStore(path, HistoryStore::Mode::ReadOnly);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->hasSummaries());
    EXPECT_FALSE(reader->hasSteps());
    const auto [received, counted] = replies(*reader);
    EXPECT_GT(received, 2800u);
    // Without steps, buckets count no replies even though more than 2800 were received.
    EXPECT_EQ(counted, 0u);
    // Its minutes in whole milliseconds count as such.
    asItWas = summarised(*reader, HistoryStore::Query{});
    expectSame(asItWas, probeByProbe(*reader, HistoryStore::Query{}));
    extremesAsTheyWere = extremes(*reader);
  }
  auto store = openStore(path);
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->hasSteps());
  EXPECT_EQ(scalar(path, "PRAGMA user_version"), "5");
  // After the upgrade, no minute with replies is left without steps.
  EXPECT_EQ(scalar(path, "SELECT count(*) FROM probe_minute WHERE rtt_steps IS NULL AND received > 0"), "0");
  expectSame(summarised(*store, HistoryStore::Query{}), asItWas);
  EXPECT_EQ(extremes(*store), extremesAsTheyWere);
  const auto [received, counted] = replies(*store);
  // Every reply now counts once in its bucket's steps.
  EXPECT_EQ(counted, received);
  // And the runs of lost probes, so outages come from the minutes.
  std::uint64_t lost = 0;
  ASSERT_TRUE(store->readMinuteRuns(query.fromUtcMs, query.toUtcMs, SourceRole::Target,
                                    [&](const HistoryStore::MinuteRuns& m) {
                                      lost += m.losses.leadLost + m.losses.trailLost;
                                      for (const auto& r : m.losses.inner) lost += r.lost;
                                      return true;
                                    }));
  EXPECT_GT(lost, 0u);
  // A column's median from the steps lies within a step of the exact one.
  {
    // Both reducers take the same range and arguments: one fed from the buckets' steps, the other
    // from every probe.
    history::ColumnReducer fromSteps(query.fromUtcMs, query.toUtcMs, 5, 60000),
        exact(query.fromUtcMs, query.toUtcMs, 5, 60000);
    ASSERT_TRUE(store->readBuckets(query, [&](const HistoryStore::Bucket& b) {
      fromSteps.addBucket(b.startUtcMs, query.widthMs, static_cast<std::uint32_t>(b.sent),
                          static_cast<std::uint32_t>(b.received), b.minMs.value_or(0), b.maxMs.value_or(0), b.replies);
      return true;
    }));
    for (const ProbeRecord& r : records)
      exact.add(r.utcMs, r.status == 0,
                static_cast<std::int32_t>(std::chrono::duration_cast<milliseconds>(r.roundTrip.value_or(0us)).count()));
    const auto a = fromSteps.finish(), b = exact.finish();
    for (std::size_t i = 0; i < a.size(); ++i) {
      // The allowed error grows with the value: 1 ms plus a 32nd of the exact median.
      EXPECT_NEAR(a[i].p50Ms, b[i].p50Ms, 1 + b[i].p50Ms / 32.0) << i;
      EXPECT_NEAR(a[i].p90Ms, b[i].p90Ms, 1 + b[i].p90Ms / 32.0) << i;
    }
  }
}

TEST(HistorySummaries, SameHostAsTargetAndAsGatewayAreTwoSources) {
  TempFolder dir;
  auto store = openStore(dir.file("h.sqlite3"));
  ASSERT_TRUE(store);
  ProbeRecord target{kDay0, "192.168.1.1", "192.168.1.1", "icmp", 0, 2ms};
  ProbeRecord gateway = target;
  gateway.role = SourceRole::Gateway;
  gateway.roundTrip = 90ms;
  // Same target, address and method in both records, but different roles. They must become
  // separate sources for the role filter to tell them apart.
  ASSERT_TRUE(store->append(std::vector<ProbeRecord>{target, gateway}));
  std::vector<ProbeRecord> rows;
  HistoryStore::Query query;
  query.role = SourceRole::Gateway;
  ASSERT_TRUE(store->read(query, [&](const HistoryStore::Row& row) {
    rows.push_back(row.record);
    return true;
  }));
  EXPECT_EQ(rows, std::vector<ProbeRecord>{gateway});
  // 2.0 is the target's reply; the gateway's 90 ms must not reach the target statistics.
  EXPECT_EQ(summarised(*store, HistoryStore::Query{}).maxMs, 2.0);
}

TEST(HistorySummaries, BucketsOfARange) {
  TempFolder dir;
  const std::string path = dir.file("h.sqlite3");
  // Minute m has probes at m:10 and m:40 with replies 10 m + 1 and 10 m + 5
  // for minutes 0 to 9; minute 4's are both lost, minute 7's second.
  std::vector<ProbeRecord> records;
  for (int m = 0; m < 10; ++m) {
    for (int k = 0; k < 2; ++k) {
      ProbeRecord r{kDay0 + m * 60000 + 10000 + k * 30000, "t", "192.0.2.3", "icmp", 0, milliseconds(10 * m + 1 + 4 * k)};
      if (m == 4 || (m == 7 && k == 1)) {
        r.status = 11010;
        r.roundTrip.reset();
      }
      records.push_back(r);
    }
  }
  // A probe to another target in minute 5. The query asks for target t, so it is never counted.
  records.push_back({kDay0 + 5 * 60000 + 20000, "other", "192.0.2.4", "icmp", 0, 999ms});
  using Bucket = HistoryStore::Bucket;
  struct Expected {
    std::int64_t startUtcMs;
    std::uint64_t sent, received;
    std::optional<std::int32_t> minMs, maxMs;
  };
  struct Case {
    const char* name;
    std::int64_t from, to, width;
    std::vector<Expected> expected;
  };
  const std::vector<Case> cases = {
      {"three minutes a bucket",
       kDay0,
       kDay0 + 10 * 60000,
       180000,
       {{kDay0, 6, 6, 1, 25}, {kDay0 + 180000, 6, 4, 31, 55}, {kDay0 + 360000, 6, 5, 61, 85}, {kDay0 + 540000, 2, 2, 91, 95}}},
      {"a lost minute alone",
       kDay0 + 4 * 60000 + 1,
       kDay0 + 5 * 60000,
       60000,
       {{kDay0 + 240000, 2, 0, std::nullopt, std::nullopt}}},
      {"ends inside minutes count them whole; widths round down to minutes",
       kDay0 + 6 * 60000 + 59000,
       kDay0 + 7 * 60000 + 1,
       150000,
       {{kDay0 + 360000, 4, 3, 61, 71}}},
      {"before anything", kDay0 - 3600000, kDay0, 60000, {}},
      {"an empty range", kDay0 + 60000, kDay0 + 60000, 60000, {}},
  };
  // The same expectations must hold for the old file read probe by probe and for the upgraded file
  // read from its summaries.
  auto check = [&](const HistoryStore& store) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      HistoryStore::BucketQuery query;
      query.fromUtcMs = c.from;
      query.toUtcMs = c.to;
      query.widthMs = c.width;
      query.target = "t";
      std::vector<Bucket> got;
      ASSERT_TRUE(store.readBuckets(query, [&](const Bucket& b) {
        got.push_back(b);
        return true;
      }));
      ASSERT_EQ(got.size(), c.expected.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].startUtcMs, c.expected[i].startUtcMs);
        EXPECT_EQ(got[i].sent, c.expected[i].sent);
        EXPECT_EQ(got[i].received, c.expected[i].received);
        EXPECT_EQ(got[i].minMs, c.expected[i].minMs);
        EXPECT_EQ(got[i].maxMs, c.expected[i].maxMs);
        EXPECT_EQ(got[i].replies.total(), got[i].received) << "each reply counted in the spread";
      }
    }
  };
  {
    SCOPED_TRACE("from an older file, probe by probe");
    // Only the first version is written, so the reader has no summaries and takes the
    // probe-by-probe path.
    writeFirstVersion(path, records);
    auto reader = openStore(path, HistoryStore::Mode::ReadOnly);
    ASSERT_TRUE(reader);
    ASSERT_FALSE(reader->hasSummaries());
    check(*reader);
  }
  {
    SCOPED_TRACE("from the summaries");
    auto store = openStore(path);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->hasSummaries());
    check(*store);
  }
}

TEST(HistorySummaries, RawProbesOfAShortRange) {
  TempFolder dir;
  auto store = openStore(dir.file("h.sqlite3"));
  ASSERT_TRUE(store);
  std::vector<ProbeRecord> records;
  // Ten probes, one per second, with reply i ms, so each reply shows which probe it was.
  for (int i = 0; i < 10; ++i) records.push_back({kDay0 + i * 1000, "t", "192.0.2.1", "icmp", 0, milliseconds(i)});
  ASSERT_TRUE(store->append(records));
  struct Case {
    std::int64_t since, until;
    std::vector<std::int32_t> expected;
  };
  const std::vector<Case> cases = {
      {kDay0 + 2000, kDay0 + 5000, {2, 3, 4}},  // the end is not included
      {kDay0 + 2001, kDay0 + 5001, {3, 4, 5}},
      {kDay0 + 5000, kDay0 + 5000, {}},
      {0, kDay0 + 1, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.since);
    HistoryStore::Query query;
    query.sinceUtcMs = c.since;
    query.untilUtcMs = c.until;
    std::vector<std::int32_t> got;
    ASSERT_TRUE(store->read(query, [&](const HistoryStore::Row& row) {
      got.push_back(static_cast<std::int32_t>(std::chrono::duration_cast<milliseconds>(*row.record.roundTrip).count()));
      return true;
    }));
    EXPECT_EQ(got, c.expected);
    ProbeStatistics s;
    ASSERT_TRUE(store->statistics(query, s));
    // statistics honours untilUtcMs too, so its count matches the rows read.
    EXPECT_EQ(s.sent, c.expected.size());
  }
}

}  // namespace
