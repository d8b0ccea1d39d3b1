// The history file on disk: what goes in comes out the same, names are
// data and never SQL, damaged files are moved aside, old probes expire.
#include "HistoryTestSupport.h"
#include "history/HistoryStore.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using namespace std::chrono_literals;

using history::HistoryStore;
using history::ProbeRecord;
using history::StoreProblem;
using history::StoreResult;
using history_test::scalar;
using history_test::TempFolder;

// Opens for reading and writing and passes aside through to open, which fills it with the path a
// damaged file was moved to. On failure the expectation prints result.message and a null pointer
// comes back, so each caller ASSERTs on it before use.
std::unique_ptr<HistoryStore> openStore(const std::string& path, std::string* aside = nullptr) {
  StoreResult result;
  auto store = HistoryStore::open(path, HistoryStore::Mode::ReadWrite, result, aside);
  EXPECT_TRUE(store) << result.message;
  return store;
}

// Collects every row's record in the order read returns them. The callback returns true to go on
// reading, and read's own result must be true. The default Query reads the whole history.
std::vector<ProbeRecord> readAll(const HistoryStore& store, HistoryStore::Query query = {}) {
  std::vector<ProbeRecord> rows;
  EXPECT_TRUE(store.read(query, [&](const HistoryStore::Row& row) {
    rows.push_back(row.record);
    return true;
  }));
  return rows;
}

TEST(HistoryStore, WhatGoesInComesOutInTheOrderRecorded) {
  TempFolder dir;
  const std::string path = dir.file("sub/history.sqlite3");  // the folder is created
  auto store = openStore(path);
  ASSERT_TRUE(store);
  // The second target holds SQL text. It must come back unchanged and the probe table must still
  // count three rows, which shows names are bound as data. The third probe's time is earlier than
  // the first's.
  const std::vector<ProbeRecord> records = {
      {1'700'000'000'000, "192.0.2.8", "192.0.2.8", "icmp", 0, 23ms},
      {1'700'000'005'000, "example.org'); DROP TABLE probe; --", "93.184.216.34", "icmp", 11010, {}},
      // The wall clock went back: the order stays the order of recording.
      {1'699'999'999'000, "ünïcode.example", "10.0.0.1", "icmp", 11003, {}},
  };
  ASSERT_TRUE(store->append(records));
  // Equality covers every field, including the absent round trip of the two lost probes.
  EXPECT_EQ(readAll(*store), records);
  // Read through a separate connection, so the file itself must be in WAL mode and not just this
  // store's session.
  EXPECT_EQ(scalar(path, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(scalar(path, "SELECT count(*) FROM probe"), "3");

  HistoryStore::Query since;
  // One past the first probe's time: the first probe (…000) and the third (…999'000, earlier
  // still) fall out, and only the second is left.
  since.sinceUtcMs = 1'700'000'000'001;
  EXPECT_EQ(readAll(*store, since), std::vector<ProbeRecord>({records[1]}));
  HistoryStore::Query byTarget;
  byTarget.target = records[1].target;
  EXPECT_EQ(readAll(*store, byTarget), std::vector<ProbeRecord>({records[1]}));
  HistoryStore::Query after;
  // The rows get ids 1, 2, 3 in the order appended, so every row after id 2 is just the third
  // record.
  after.afterId = 2;
  EXPECT_EQ(readAll(*store, after), std::vector<ProbeRecord>({records[2]}));
}

TEST(HistoryStore, TimeRangesKeepProbesFromBeforeTheClockWasSetBack) {
  // Whether the range is most of the history (read from the start) or a
  // small part (its start found in the time index), a probe recorded before
  // the clock went back is in the range when its time is.
  struct Case {
    std::vector<std::int64_t> times;
    std::int64_t since;
    std::vector<std::int64_t> expected;
  };
  // First case: with since 1500, only 1000 drops out, and 2000 stays in its recorded place after
  // 5000. The last case starts after every probe and must give nothing rather than fail.
  const std::vector<Case> cases = {
      {{1000, 5000, 2000, 6000}, 1500, {5000, 2000, 6000}},
      {{1000, 3000, 2500, 4000, 5000, 6000}, 2000, {3000, 2500, 4000, 5000, 6000}},
      {{1000, 2000, 3000, 4000, 5000, 6000}, 5500, {6000}},
      {{1000, 2000}, 9000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.since);
    TempFolder dir;
    auto store = openStore(dir.file("h.sqlite3"));
    ASSERT_TRUE(store);
    std::vector<ProbeRecord> records;
    for (std::int64_t t : c.times) records.push_back({t, "t", "192.0.2.1", "icmp", 0, 1ms});
    ASSERT_TRUE(store->append(records));
    HistoryStore::Query query;
    query.sinceUtcMs = c.since;
    std::vector<std::int64_t> times;
    for (const ProbeRecord& r : readAll(*store, query)) times.push_back(r.utcMs);
    EXPECT_EQ(times, c.expected);
    std::vector<std::int64_t> outcomeTimes;
    // readOutcomes is a second reading path; its times must match read's exactly, in both content
    // and order.
    EXPECT_TRUE(store->readOutcomes(query, [&](std::int64_t t, bool, std::int64_t) { outcomeTimes.push_back(t); }));
    EXPECT_EQ(outcomeTimes, c.expected);
  }
}

TEST(HistoryStore, TimeRangesUseTheTimeIndex) {
  TempFolder dir;
  // Opening the store creates the schema, which the raw connection below then inspects.
  auto store = openStore(dir.file("h.sqlite3"));
  ASSERT_TRUE(store);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.file("h.sqlite3").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  // Column 3 of an EXPLAIN QUERY PLAN row is its detail text. A covering index means min(id) is
  // answered from probe_by_time alone, because SQLite keeps the rowid in every index.
  ASSERT_EQ(sqlite3_prepare_v2(db, "EXPLAIN QUERY PLAN SELECT min(id) FROM probe INDEXED BY probe_by_time WHERE at_ms >= 5", -1, &s, nullptr),
            SQLITE_OK);
  std::string plan;
  while (sqlite3_step(s) == SQLITE_ROW) plan += reinterpret_cast<const char*>(sqlite3_column_text(s, 3));
  sqlite3_finalize(s);
  sqlite3_close(db);
  EXPECT_NE(plan.find("COVERING INDEX probe_by_time"), std::string::npos) << plan;
}

TEST(HistoryStore, DamagedFileIsMovedAsideAndANewOneStarted) {
  TempFolder dir;
  const std::string path = dir.file("history.sqlite3");
  {
    std::ofstream junk(path, std::ios::binary);
    // 8192 bytes that are not an SQLite database, so open must treat the file as damaged.
    junk << std::string(8192, 'x');
  }
  std::string aside;
  auto store = openStore(path, &aside);
  ASSERT_TRUE(store);
  ASSERT_FALSE(aside.empty());
  // rfind with start 0 is a prefix test: the moved file's name begins with the original path plus
  // ".damaged-".
  EXPECT_EQ(aside.rfind(path + ".damaged-", 0), 0U) << aside;
  // The damaged bytes are kept as they were.
  EXPECT_EQ(std::filesystem::file_size(aside), 8192U);
  // The new file at the original path takes writes at once.
  EXPECT_TRUE(store->append(std::vector<ProbeRecord>{{1, "a", "1.2.3.4", "icmp", 0, 1ms}}));
  EXPECT_EQ(scalar(path, "SELECT count(*) FROM probe"), "1");
}

TEST(HistoryStore, ReaderNeverMovesOrCreatesAnything) {
  TempFolder dir;
  const std::string path = dir.file("history.sqlite3");
  StoreResult result;
  // A read-only open of a missing file fails and must not leave a file behind.
  EXPECT_FALSE(HistoryStore::open(path, HistoryStore::Mode::ReadOnly, result));
  EXPECT_FALSE(std::filesystem::exists(path));
  {
    std::ofstream junk(path, std::ios::binary);
    junk << std::string(4096, 'y');
  }
  EXPECT_FALSE(HistoryStore::open(path, HistoryStore::Mode::ReadOnly, result));
  // Junk fails with Damaged, and the bytes stay where they are at their full size.
  EXPECT_EQ(result.problem, StoreProblem::Damaged);
  EXPECT_EQ(std::filesystem::file_size(path), 4096U);
}

// Uses lstat, so a link's own mode is read. The 07777 mask keeps the permission and special bits
// and drops the file type.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The history names the targets and every probe: its folder and files are
// the owner's alone, whatever the umask, and older ones are tightened.
TEST(HistoryStore, FolderAndFilesAreTheOwnersAlone) {
  // With umask 022, files would normally be created 0755 and 0644. Seeing 0700 and 0600 shows the
  // store sets the modes itself.
  const mode_t savedMask = ::umask(022);
  {
    TempFolder dir;
    const std::string folder = dir.file("velmora");
    const std::string path = folder + "/history.sqlite3";
    {
      auto store = openStore(path);
      ASSERT_TRUE(store);
      EXPECT_TRUE(store->append(std::vector<ProbeRecord>{{1, "a", "1.2.3.4", "icmp", 0, 1ms}}));
      EXPECT_EQ(modeOf(folder), 0700u);
      // The -wal and -shm files exist here because the store is open in WAL mode and has written.
      for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(modeOf(path + suffix), 0600u) << suffix;
    }
    // As an older version left them.
    ::chmod(folder.c_str(), 0755);
    // The loosened modes must be tightened by the next read-write open.
    for (const char* suffix : {"", "-wal", "-shm"}) ::chmod((path + suffix).c_str(), 0644);
    auto store = openStore(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(modeOf(folder), 0700u);
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(modeOf(path + suffix), 0600u) << suffix;
  }
  ::umask(savedMask);
}

TEST(HistoryStore, DeleteBeforeKeepsTheRecentProbes) {
  TempFolder dir;
  auto store = openStore(dir.file("h.sqlite3"));
  ASSERT_TRUE(store);
  std::vector<ProbeRecord> records;
  for (int i = 0; i < 10; ++i) records.push_back({i * 1000LL, "t", "192.0.2.1", "icmp", 0, std::chrono::milliseconds(i)});
  ASSERT_TRUE(store->append(records));
  // Probes lie at 0, 1000 … 9000. Cutting before 6000 removes six, and the probe at exactly 6000
  // stays, so the bound is exclusive.
  ASSERT_TRUE(store->deleteBefore(6000));
  const auto left = readAll(*store);
  ASSERT_EQ(left.size(), 4U);
  EXPECT_EQ(left.front().utcMs, 6000);
}

// Hop rounds in a table of their own: what goes in comes out (a lost hop
// without address or time), they expire with the probes, and a file made
// before them reads as having none and gains the table once written.
TEST(HistoryStore, HopRoundsComeOutAsStoredAndExpireWithTheProbes) {
  using history::HopRecord;
  TempFolder dir;
  const std::string path = dir.file("h.sqlite3");
  {
    // One probe is written so that the file and all its tables exist before the hop table is
    // dropped.
    auto store = openStore(path);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->append(std::vector<ProbeRecord>{{1000, "t", "192.0.2.1", "icmp", 0, 3ms}}));
  }
  // As a file of the last release: no table for the hops.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE hop_round", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  {
    StoreResult result;
    auto readOnly = HistoryStore::open(path, HistoryStore::Mode::ReadOnly, result);
    ASSERT_TRUE(readOnly) << result.message;
    bool any = false;
    // On a file with no hop table, readHops still succeeds and calls back zero times. The callback
    // assigns true and returns it, so any hop would both be noted and continue the read.
    EXPECT_TRUE(readOnly->readHops(0, [&](const HopRecord&) { return any = true; }));
    EXPECT_FALSE(any);
    EXPECT_EQ(readAll(*readOnly).size(), 1U) << "the probes read as before";
  }
  auto store = openStore(path);
  ASSERT_TRUE(store);
  std::vector<HopRecord> rounds;
  // Four rounds of two hops each. The second hop has neither address nor time, and the target
  // holds SQL text that must stay data.
  for (std::int64_t at : {4000, 5000, 6000, 7000}) {
    rounds.push_back({at, "far'); DROP TABLE hop_round; --", 1, "10.78.0.2", 250us});
    rounds.push_back({at, "far'); DROP TABLE hop_round; --", 2, std::nullopt, std::nullopt});
  }
  // Succeeds on the file whose table was dropped, so opening for writing gives it the table back.
  ASSERT_TRUE(store->appendHops(rounds));
  std::vector<HopRecord> read;
  const auto readHops = [&] {
    read.clear();
    EXPECT_TRUE(store->readHops(0, [&](const HopRecord& r) {
      read.push_back(r);
      return true;
    }));
  };
  readHops();
  EXPECT_EQ(read, rounds);
  // Removes the rounds at 4000 and 5000, the first four records, and keeps 6000 and 7000.
  ASSERT_TRUE(store->deleteBefore(6000));
  readHops();
  EXPECT_EQ(read, std::vector<HopRecord>(rounds.begin() + 4, rounds.end()));
}

TEST(HistoryStore, DefaultPathFollowsXdgDataHome) {
  const char* savedData = std::getenv("XDG_DATA_HOME");
  const std::string saved = savedData ? savedData : "";
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  // An absolute XDG_DATA_HOME is used as given, with velmora/history.sqlite3 appended.
  setenv("XDG_DATA_HOME", "/data/here", 1);
  EXPECT_EQ(history::defaultHistoryPath(), "/data/here/velmora/history.sqlite3");
  // A relative XDG_DATA_HOME is ignored, and the path falls back to HOME/.local/share, the same as
  // when the variable is unset.
  setenv("XDG_DATA_HOME", "relative/not/allowed", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(history::defaultHistoryPath(), "/home/someone/.local/share/velmora/history.sqlite3");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(history::defaultHistoryPath(), "/home/someone/.local/share/velmora/history.sqlite3");
  // Puts both variables back so later tests in the same process see the environment they started
  // with.
  if (savedData) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
