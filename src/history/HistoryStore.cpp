#include "history/HistoryStore.h"

#include "history/ProbeSummaries.h"
#include "history/SqliteStatement.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <algorithm>
#include <utility>

namespace history {
namespace {

// Short: the store is written from the event loop, which must never wait
// long for another process holding the file. A busy file is tried again at
// the next batch.
constexpr int kBusyWaitMs = 50;

// Where a probe went is stored once per distinct target, address, method
// and role, so a probe row is a handful of bytes: the history of a month at
// one probe a second stays small and quick to read.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS source("
    " id INTEGER PRIMARY KEY,"
    " target TEXT NOT NULL,"
    " address TEXT NOT NULL,"
    " method TEXT NOT NULL,"
    " role TEXT NOT NULL DEFAULT 'target',"
    " UNIQUE(target, address, method, role));"
    "CREATE TABLE IF NOT EXISTS probe("
    " id INTEGER PRIMARY KEY,"
    " at_ms INTEGER NOT NULL,"
    " source INTEGER NOT NULL REFERENCES source(id),"
    " status INTEGER NOT NULL,"
    " rtt_us INTEGER);"
    // Time ranges find their first row here; from there rows are read in
    // id order, which is the order the probes were sent in even when the
    // wall clock was set back in between.
    "CREATE INDEX IF NOT EXISTS probe_by_time ON probe(at_ms);"
    // What the summaries are kept per: a target as typed (whatever address
    // it resolved to, so a name that resolves to a different address each
    // time is still one run of probes), or the gateway.
    "CREATE TABLE IF NOT EXISTS series("
    " id INTEGER PRIMARY KEY,"
    " target TEXT NOT NULL,"
    " role TEXT NOT NULL,"
    " UNIQUE(target, role));"
    // Per series and minute (at_ms / 60000, rounded down): the probes from
    // first_id to last_id, their round-trip sums, the first and last reply
    // and the sum of the differences between successive replies, all in
    // microseconds as the probes are (the steps stay per millisecond).
    "CREATE TABLE IF NOT EXISTS probe_minute("
    " series INTEGER NOT NULL,"
    " minute INTEGER NOT NULL,"
    " first_id INTEGER NOT NULL,"
    " last_id INTEGER NOT NULL,"
    " sent INTEGER NOT NULL,"
    " received INTEGER NOT NULL,"
    " rtt_min INTEGER NOT NULL,"
    " rtt_max INTEGER NOT NULL,"
    " rtt_sum INTEGER NOT NULL,"
    " rtt_squares INTEGER NOT NULL,"
    " first_rtt INTEGER NOT NULL,"
    " last_rtt INTEGER NOT NULL,"
    " diff_sum INTEGER NOT NULL,"
    " diffs INTEGER NOT NULL,"
    " rtt_steps BLOB,"
    // The runs of unanswered probes (see MinuteLossRuns).
    " lead_lost INTEGER NOT NULL DEFAULT 0,"
    " lead_start INTEGER NOT NULL DEFAULT 0,"
    " first_reply INTEGER NOT NULL DEFAULT 0,"
    " trail_lost INTEGER NOT NULL DEFAULT 0,"
    " trail_start INTEGER NOT NULL DEFAULT 0,"
    " last_at INTEGER NOT NULL DEFAULT 0,"
    " lost_runs BLOB,"
    " PRIMARY KEY(series, minute)) WITHOUT ROWID;"
    // Per series and hour, how many replies took each whole millisecond
    // (the microseconds cut off, as the caption does).
    "CREATE TABLE IF NOT EXISTS probe_rtt_hour("
    " series INTEGER NOT NULL,"
    " hour INTEGER NOT NULL,"
    " rtt_ms INTEGER NOT NULL,"
    " count INTEGER NOT NULL,"
    " PRIMARY KEY(series, hour, rtt_ms)) WITHOUT ROWID;"
    // The hops on the way to a target, a row per hop and round (address
    // and round trip null when the hop did not answer). A table of its own
    // that a file of any version gains when opened for writing, so no
    // version is needed for it: older programs never look at it.
    "CREATE TABLE IF NOT EXISTS hop_round("
    " id INTEGER PRIMARY KEY,"
    " at_ms INTEGER NOT NULL,"
    " target TEXT NOT NULL,"
    " hop INTEGER NOT NULL,"
    " address TEXT,"
    " rtt_us INTEGER);"
    "CREATE INDEX IF NOT EXISTS hop_round_by_time ON hop_round(at_ms);";

// 1: probes and sources; 2: sources with a role and summaries per source
// (never released, kept apart for files made meanwhile); 3: summaries per
// series; 4: the minutes' round trips in coarse steps and runs of lost
// probes; 5: round trips in microseconds (rtt_us) where they were whole
// milliseconds (rtt_ms), and the minutes' sums with them.
constexpr int kVersion = 5;
constexpr int kFirstWithRoles = 2;
constexpr int kFirstInMicroseconds = 5;

// An older file's whole milliseconds become microseconds in place; the
// summaries are made again from them below.
constexpr const char* kProbesInMicroseconds =
    "ALTER TABLE probe RENAME COLUMN rtt_ms TO rtt_us;"
    "UPDATE probe SET rtt_us = rtt_us * 1000 WHERE rtt_us IS NOT NULL;";

// What version 4 added to the minutes; their summaries are made again
// after.
constexpr std::pair<const char*, const char*> kColumnsOfVersion4[] = {
    {"rtt_steps", "BLOB"},
    {"lead_lost", "INTEGER NOT NULL DEFAULT 0"},
    {"lead_start", "INTEGER NOT NULL DEFAULT 0"},
    {"first_reply", "INTEGER NOT NULL DEFAULT 0"},
    {"trail_lost", "INTEGER NOT NULL DEFAULT 0"},
    {"trail_start", "INTEGER NOT NULL DEFAULT 0"},
    {"last_at", "INTEGER NOT NULL DEFAULT 0"},
    {"lost_runs", "BLOB"},
};

// A file of the first version keys its sources without a role; the table
// is small and is copied into the new shape.
constexpr const char* kSourceWithRole =
    "CREATE TABLE source_with_role("
    " id INTEGER PRIMARY KEY,"
    " target TEXT NOT NULL,"
    " address TEXT NOT NULL,"
    " method TEXT NOT NULL,"
    " role TEXT NOT NULL DEFAULT 'target',"
    " UNIQUE(target, address, method, role));"
    "INSERT INTO source_with_role(id, target, address, method) SELECT id, target, address, method FROM source;"
    "DROP TABLE source;"
    "ALTER TABLE source_with_role RENAME TO source;";

StoreProblem problemOf(int code) {
  switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return StoreProblem::None;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return StoreProblem::Locked;
    case SQLITE_FULL: return StoreProblem::Full;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return StoreProblem::ReadOnly;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return StoreProblem::Damaged;
    default: return StoreProblem::Unavailable;
  }
}

StoreResult resultOf(sqlite3* db, int code) {
  StoreResult r;
  r.problem = problemOf(code);
  if (r.problem != StoreProblem::None) r.message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  // A full disk surfaces as an I/O error on some paths; errno tells.
  if (r.problem == StoreProblem::Unavailable && db && sqlite3_system_errno(db) == ENOSPC)
    r.problem = StoreProblem::Full;
  return r;
}

std::string utcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
  return text;
}

}  // namespace

// The file and its write-ahead log go aside together: the log holds
// committed probes the main file may not have yet.
std::string HistoryStore::moveAside(const std::string& path) {
  std::string target = path + ".damaged-" + utcStamp();
  for (int n = 1; std::filesystem::exists(target); ++n) target = path + ".damaged-" + utcStamp() + "-" + std::to_string(n);
  std::error_code ignored;
  std::filesystem::rename(path, target, ignored);
  if (ignored) return {};
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code e;
    if (std::filesystem::exists(path + suffix, e)) std::filesystem::rename(path + suffix, target + suffix, e);
  }
  return target;
}

namespace {

// The history names the targets, the gateway and every probe: it is for its
// owner alone, like the settings. The folder is 0700 and the database with
// its -wal and -shm files 0600, older ones tightened too. SQLite makes the
// -wal and -shm files with the database's mode, so a database created here
// first, empty and 0600, is enough for new ones. Nothing is changed that
// belongs to someone else or is not what it should be (a link, say).
void makePrivate(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  struct stat st {};
  if (!folder.empty() && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
      (st.st_mode & 077) != 0)
    ::chmod(folder.c_str(), st.st_mode & 0700);
  const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (created >= 0) ::close(created);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const int fd = ::open((path + suffix).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
      ::fchmod(fd, st.st_mode & 0700);
    ::close(fd);
  }
}

sqlite3* openConnection(const std::string& path, HistoryStore::Mode mode, int& code) {
  sqlite3* db = nullptr;
  const int flags = mode == HistoryStore::Mode::ReadOnly ? SQLITE_OPEN_READONLY
                                                         : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  code = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (db) sqlite3_extended_result_codes(db, 1);
  return db;
}

int userVersion(sqlite3* db) {
  Statement select(db, "PRAGMA user_version");
  if (select.code() != SQLITE_OK || sqlite3_step(select.get()) != SQLITE_ROW) return 0;
  return sqlite3_column_int(select.get(), 0);
}

bool hasColumn(sqlite3* db, const char* table, const char* column) {
  Statement select(db, "SELECT count(*) FROM pragma_table_info(?1) WHERE name = ?2");
  if (select.code() != SQLITE_OK) return false;
  sqlite3_bind_text(select.get(), 1, table, -1, SQLITE_STATIC);
  sqlite3_bind_text(select.get(), 2, column, -1, SQLITE_STATIC);
  return sqlite3_step(select.get()) == SQLITE_ROW && sqlite3_column_int(select.get(), 0) > 0;
}

// Brings a file of any earlier version (or a new one) to the current one in
// one transaction: a program killed half-way leaves the old file as it was.
// Summing up the probes already there takes a few seconds for a month at
// one probe a second, once.
int migrate(sqlite3* db) {
  if (userVersion(db) >= kVersion) return exec(db, kSchema);
  int code = exec(db, "BEGIN IMMEDIATE");
  if (code != SQLITE_OK) return code;
  if (hasColumn(db, "source", "id") && !hasColumn(db, "source", "role")) code = exec(db, kSourceWithRole);
  if (code == SQLITE_OK && hasColumn(db, "probe", "rtt_ms")) code = exec(db, kProbesInMicroseconds);
  // Summaries of another shape are made again from the probes.
  if (code == SQLITE_OK && hasColumn(db, "probe_minute", "source"))
    code = exec(db, "DROP TABLE probe_minute; DROP TABLE IF EXISTS probe_rtt_hour;");
  // Minutes summed up before the steps were kept get them when the
  // summaries are made again below.
  if (hasColumn(db, "probe_minute", "series")) {
    for (const auto& [column, type] : kColumnsOfVersion4)
      if (code == SQLITE_OK && !hasColumn(db, "probe_minute", column))
        code = exec(db, ("ALTER TABLE probe_minute ADD COLUMN " + std::string(column) + " " + type).c_str());
  }
  if (code == SQLITE_OK) code = exec(db, kSchema);
  if (code == SQLITE_OK) code = exec(db, "INSERT OR IGNORE INTO series(target, role) SELECT target, role FROM source");
  if (code == SQLITE_OK) code = rebuildSummaries(db, -(std::int64_t{1} << 60), std::int64_t{1} << 60);
  if (code == SQLITE_OK) code = exec(db, ("PRAGMA user_version = " + std::to_string(kVersion)).c_str());
  if (code == SQLITE_OK) code = exec(db, "COMMIT");
  if (code != SQLITE_OK) exec(db, "ROLLBACK");
  return code;
}

// Makes a fresh or existing file ready; SQLite reads the header here, so a
// file that is no database shows up now and not at the first write.
int prepare(sqlite3* db, HistoryStore::Mode mode) {
  sqlite3_busy_timeout(db, kBusyWaitMs);
  int code = exec(db, "SELECT count(*) FROM sqlite_master");
  if (code != SQLITE_OK || mode == HistoryStore::Mode::ReadOnly) return code;
  code = exec(db, "PRAGMA journal_mode=WAL");
  if (code != SQLITE_OK) return code;
  // NORMAL in WAL mode: a killed process loses nothing it committed; only a
  // power cut can lose the last batches, never the file.
  code = exec(db, "PRAGMA synchronous=NORMAL");
  if (code != SQLITE_OK) return code;
  // The writer appends at the end of the file and deletes at its start once
  // a day: a small page cache serves that, where SQLite's default 2 MB would
  // stay resident in the program for good after the first daily clean-up.
  code = exec(db, "PRAGMA cache_size=-256");
  if (code != SQLITE_OK) return code;
  return migrate(db);
}

// The start-up's share for looking the file over: a month's file is
// usually checked whole within it; a bigger one, or a slow disk, goes
// unchecked rather than delay the first probe's record.
constexpr std::chrono::milliseconds kQuickCheckBudget{250};

// SQLITE_CORRUPT, with what SQLite found, when PRAGMA quick_check finds
// damage; SQLITE_OK when it finds none or runs out of time.
int quickCheck(sqlite3* db, std::string& finding) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + kQuickCheckBudget;
  sqlite3_progress_handler(
      db, 1000, [](void* end) { return Clock::now() > *static_cast<const Clock::time_point*>(end) ? 1 : 0; },
      const_cast<Clock::time_point*>(&deadline));
  int code;
  {
    Statement check(db, "PRAGMA quick_check(1)");
    code = check.code();
    if (code == SQLITE_OK) code = sqlite3_step(check.get());
    if (code == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
      finding = text ? text : "";
    }
  }
  sqlite3_progress_handler(db, 0, nullptr, nullptr);
  if (problemOf(code) == StoreProblem::Damaged) return code;
  if (code == SQLITE_ROW && finding != "ok") return SQLITE_CORRUPT;
  return SQLITE_OK;
}

}  // namespace

const char* problemName(StoreProblem problem) {
  switch (problem) {
    case StoreProblem::None: return "ok";
    case StoreProblem::Locked: return "locked by another program";
    case StoreProblem::Full: return "disk full";
    case StoreProblem::ReadOnly: return "read-only";
    case StoreProblem::Damaged: return "damaged";
    case StoreProblem::Unavailable: return "cannot be opened";
  }
  return "cannot be opened";
}

std::string defaultHistoryPath() {
  std::filesystem::path base;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && dataHome[0] == '/') {
    base = dataHome;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home && home[0] ? home : "/") / ".local" / "share";
  }
  return (base / "velmora" / "history.sqlite3").string();
}

const char* roleName(SourceRole role) { return role == SourceRole::Gateway ? "gateway" : "target"; }

HistoryStore::HistoryStore(sqlite3* db, std::string path, int version)
    : db_(db), path_(std::move(path)), version_(version), statements_(std::make_unique<StatementCache>(db)) {}

HistoryStore::~HistoryStore() {
  statements_.reset();  // finalized before the connection closes
  sqlite3_close_v2(db_);
}

bool HistoryStore::needsUpgrade(const std::string& path) {
  sqlite3* db = nullptr;
  bool older = false;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, kBusyWaitMs);
    Statement tables(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'probe'");
    older = tables.code() == SQLITE_OK && sqlite3_step(tables.get()) == SQLITE_ROW &&
            sqlite3_column_int(tables.get(), 0) > 0 && userVersion(db) < kVersion;
  }
  sqlite3_close_v2(db);
  return older;
}

std::unique_ptr<HistoryStore> HistoryStore::open(const std::string& path, Mode mode, StoreResult& result,
                                                 std::string* movedAside) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Again after a damaged file was moved aside: its successor is new.
    if (mode == Mode::ReadWrite) makePrivate(path);
    int code = SQLITE_OK;
    sqlite3* db = openConnection(path, mode, code);
    if (code == SQLITE_OK) code = prepare(db, mode);
    // Damage in the middle of the file shows at no write (they go to its
    // end) and only at the read that reaches it: looked for at start.
    std::string finding;
    if (code == SQLITE_OK && mode == Mode::ReadWrite) code = quickCheck(db, finding);
    if (code == SQLITE_OK) {
      result = {};
      return std::unique_ptr<HistoryStore>(new HistoryStore(db, path, userVersion(db)));
    }
    result = resultOf(db, code);
    if (!finding.empty() && finding != "ok") result.message = finding;
    sqlite3_close_v2(db);
    // A damaged file is kept for whoever wants to rescue it, and recording
    // goes on in a new one; a reader only reports it.
    if (result.problem != StoreProblem::Damaged || mode == Mode::ReadOnly || attempt > 0) return nullptr;
    const std::string aside = moveAside(path);
    if (aside.empty()) return nullptr;
    if (movedAside) *movedAside = aside;
  }
  return nullptr;
}

std::optional<HistoryStore::SourceIds> HistoryStore::sourceId(const ProbeRecord& r) {
  const std::string key = r.target + '\0' + r.address + '\0' + r.method + '\0' + roleName(r.role);
  if (const auto known = sources_.find(key); known != sources_.end()) return known->second;
  Statement insert(db_, "INSERT OR IGNORE INTO source(target, address, method, role) VALUES(?1, ?2, ?3, ?4)");
  Statement select(db_, "SELECT id FROM source WHERE target = ?1 AND address = ?2 AND method = ?3 AND role = ?4");
  Statement insertSeries(db_, "INSERT OR IGNORE INTO series(target, role) VALUES(?1, ?4)");
  Statement selectSeries(db_, "SELECT id FROM series WHERE target = ?1 AND role = ?4");
  for (const Statement* s : {&insert, &select, &insertSeries, &selectSeries})
    if (s->code() != SQLITE_OK) return std::nullopt;
  for (sqlite3_stmt* s : {insert.get(), select.get(), insertSeries.get(), selectSeries.get()}) {
    // The series statements leave ?2 and ?3 unused; binding them is harmless.
    sqlite3_bind_text(s, 1, r.target.data(), static_cast<int>(r.target.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 2, r.address.data(), static_cast<int>(r.address.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 3, r.method.data(), static_cast<int>(r.method.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 4, roleName(r.role), -1, SQLITE_STATIC);
  }
  if (sqlite3_step(insert.get()) != SQLITE_DONE || sqlite3_step(select.get()) != SQLITE_ROW ||
      sqlite3_step(insertSeries.get()) != SQLITE_DONE || sqlite3_step(selectSeries.get()) != SQLITE_ROW)
    return std::nullopt;
  const SourceIds ids{sqlite3_column_int64(select.get(), 0), sqlite3_column_int64(selectSeries.get(), 0)};
  // Remembered only once committed: a rolled-back batch may take its new
  // source row with it.
  pendingSources_.emplace_back(key, ids);
  return ids;
}

StoreResult HistoryStore::append(std::span<const ProbeRecord> records) {
  if (records.empty()) return {};
  int code = run(*statements_, "BEGIN IMMEDIATE");
  if (code != SQLITE_OK) return resultOf(db_, code);
  pendingSources_.clear();
  {
    SummaryChanges summaries(*statements_);
    CachedStatement insert(*statements_, "INSERT INTO probe(at_ms, source, status, rtt_us) VALUES(?1, ?2, ?3, ?4)");
    code = insert.code();
    for (std::size_t i = 0; code == SQLITE_OK && i < records.size(); ++i) {
      const ProbeRecord& r = records[i];
      const std::optional<SourceIds> source = sourceId(r);
      if (!source) {
        code = sqlite3_errcode(db_);
        if (code == SQLITE_OK) code = SQLITE_ERROR;
        break;
      }
      sqlite3_stmt* s = insert.get();
      sqlite3_bind_int64(s, 1, r.utcMs);
      sqlite3_bind_int64(s, 2, source->source);
      sqlite3_bind_int64(s, 3, r.status);
      if (r.roundTrip)
        sqlite3_bind_int64(s, 4, r.roundTrip->count());
      else
        sqlite3_bind_null(s, 4);
      code = sqlite3_step(s);
      if (code == SQLITE_DONE) code = SQLITE_OK;
      sqlite3_reset(s);
      // A reply is what the statistics count as received: Success with a
      // time.
      if (code == SQLITE_OK)
        code = summaries.add(sqlite3_last_insert_rowid(db_), source->series, r.utcMs,
                             r.status == 0 && r.roundTrip ? std::optional(r.roundTrip->count()) : std::nullopt);
    }
    if (code == SQLITE_OK) code = summaries.save();
  }
  if (code == SQLITE_OK) code = run(*statements_, "COMMIT");
  if (code != SQLITE_OK) {
    StoreResult failed = resultOf(db_, code);
    exec(db_, "ROLLBACK");
    pendingSources_.clear();
    return failed;
  }
  for (auto& [key, id] : pendingSources_) sources_.emplace(std::move(key), id);
  pendingSources_.clear();
  return {};
}

StoreResult HistoryStore::appendHops(std::span<const HopRecord> records) {
  if (records.empty()) return {};
  int code = run(*statements_, "BEGIN IMMEDIATE");
  if (code != SQLITE_OK) return resultOf(db_, code);
  {
    CachedStatement insert(*statements_,
                           "INSERT INTO hop_round(at_ms, target, hop, address, rtt_us) VALUES(?1, ?2, ?3, ?4, ?5)");
    code = insert.code();
    for (const HopRecord& r : records) {
      if (code != SQLITE_OK) break;
      sqlite3_stmt* s = insert.get();
      sqlite3_bind_int64(s, 1, r.utcMs);
      sqlite3_bind_text(s, 2, r.target.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(s, 3, r.hop);
      if (r.address)
        sqlite3_bind_text(s, 4, r.address->c_str(), -1, SQLITE_TRANSIENT);
      else
        sqlite3_bind_null(s, 4);
      if (r.roundTrip)
        sqlite3_bind_int64(s, 5, r.roundTrip->count());
      else
        sqlite3_bind_null(s, 5);
      code = sqlite3_step(s);
      if (code == SQLITE_DONE) code = SQLITE_OK;
      sqlite3_reset(s);
    }
  }
  if (code == SQLITE_OK) code = run(*statements_, "COMMIT");
  if (code != SQLITE_OK) {
    StoreResult failed = resultOf(db_, code);
    exec(db_, "ROLLBACK");
    return failed;
  }
  return {};
}

StoreResult HistoryStore::readHops(std::int64_t sinceUtcMs, const std::function<bool(const HopRecord&)>& each) const {
  // A file never opened for writing since the hops were kept has no table
  // for them: no hop rounds.
  if (!hasColumn(db_, "hop_round", "id")) return {};
  Statement select(db_,
                   "SELECT at_ms, target, hop, address, rtt_us FROM hop_round WHERE at_ms >= ?1 ORDER BY id");
  if (select.code() != SQLITE_OK) return resultOf(db_, select.code());
  sqlite3_bind_int64(select.get(), 1, sinceUtcMs);
  int code;
  while ((code = sqlite3_step(select.get())) == SQLITE_ROW) {
    sqlite3_stmt* s = select.get();
    HopRecord r;
    r.utcMs = sqlite3_column_int64(s, 0);
    r.target = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    r.hop = sqlite3_column_int(s, 2);
    if (sqlite3_column_type(s, 3) != SQLITE_NULL) r.address = reinterpret_cast<const char*>(sqlite3_column_text(s, 3));
    if (sqlite3_column_type(s, 4) != SQLITE_NULL) r.roundTrip = std::chrono::microseconds(sqlite3_column_int64(s, 4));
    if (!each(r)) return {};
  }
  if (code != SQLITE_DONE) return resultOf(db_, code);
  return {};
}

StoreResult HistoryStore::deleteBefore(std::int64_t utcMs) {
  int code = run(*statements_, "BEGIN IMMEDIATE");
  if (code != SQLITE_OK) return resultOf(db_, code);
  {
    Statement remove(db_, "DELETE FROM probe WHERE at_ms < ?1");
    Statement hopRounds(db_, "DELETE FROM hop_round WHERE at_ms < ?1");
    Statement minutes(db_, "DELETE FROM probe_minute WHERE minute < ?1");
    Statement hours(db_, "DELETE FROM probe_rtt_hour WHERE hour < ?1");
    code = remove.code() != SQLITE_OK ? remove.code() : minutes.code() != SQLITE_OK ? minutes.code() : hours.code();
    if (code == SQLITE_OK) code = hopRounds.code();
    if (code == SQLITE_OK) {
      sqlite3_bind_int64(remove.get(), 1, utcMs);
      sqlite3_bind_int64(hopRounds.get(), 1, utcMs);
      sqlite3_bind_int64(minutes.get(), 1, floorDiv(utcMs, kMinuteMs));
      sqlite3_bind_int64(hours.get(), 1, floorDiv(utcMs, kHourMs));
      for (sqlite3_stmt* s : {remove.get(), hopRounds.get(), minutes.get(), hours.get()}) {
        code = sqlite3_step(s);
        if (code != SQLITE_DONE) break;
        code = SQLITE_OK;
      }
    }
    // The minute and hour the cut falls into lost some of their probes.
    if (code == SQLITE_OK) code = rebuildSummaries(db_, utcMs, utcMs + 1);
  }
  if (code == SQLITE_OK) code = run(*statements_, "COMMIT");
  if (code != SQLITE_OK) {
    StoreResult failed = resultOf(db_, code);
    exec(db_, "ROLLBACK");
    return failed;
  }
  return {};
}

std::int64_t HistoryStore::firstIdSince(std::int64_t utcMs) const {
  // Usually the range starts before the oldest probe kept (30 days asked
  // of a 30-day history): then there is nothing to look up.
  Statement oldest(db_, "SELECT min(at_ms) FROM probe");
  if (oldest.code() == SQLITE_OK && sqlite3_step(oldest.get()) == SQLITE_ROW &&
      sqlite3_column_type(oldest.get(), 0) != SQLITE_NULL && sqlite3_column_int64(oldest.get(), 0) >= utcMs)
    return 0;
  // The probe that comes first in time within the range; probes recorded
  // before it can still fall in the range only if the wall clock was set
  // back meanwhile, so the exact start needs more than this when the
  // range is not most of the history.
  Statement byTime(db_, "SELECT id FROM probe WHERE at_ms >= ?1 ORDER BY at_ms LIMIT 1");
  Statement last(db_, "SELECT max(id) FROM probe");
  if (byTime.code() != SQLITE_OK || last.code() != SQLITE_OK) return 0;
  sqlite3_bind_int64(byTime.get(), 1, utcMs);
  if (sqlite3_step(byTime.get()) != SQLITE_ROW) return std::numeric_limits<std::int64_t>::max();
  const std::int64_t earliest = sqlite3_column_int64(byTime.get(), 0);
  const std::int64_t lastId = sqlite3_step(last.get()) == SQLITE_ROW ? sqlite3_column_int64(last.get(), 0) : 0;
  // A range over most of the history is read from the start, the time
  // filter leaving out what is older: no dearer than finding its start.
  if (earliest <= lastId / 2) return 0;
  // Otherwise the first probe recorded at or after the start, found in the
  // time index alone; reading on by id is a straight walk through the
  // table, in the order the probes were sent.
  Statement first(db_, "SELECT min(id) FROM probe INDEXED BY probe_by_time WHERE at_ms >= ?1");
  if (first.code() != SQLITE_OK) return 0;
  sqlite3_bind_int64(first.get(), 1, utcMs);
  if (sqlite3_step(first.get()) != SQLITE_ROW || sqlite3_column_type(first.get(), 0) == SQLITE_NULL)
    return std::numeric_limits<std::int64_t>::max();
  return sqlite3_column_int64(first.get(), 0);
}

namespace {

// The sources a query looks at, as a subquery; a file from before roles
// holds targets only.
std::string sourcesOf(int version) {
  return version >= kFirstWithRoles ? "(SELECT id FROM source WHERE role = :role AND (:target IS NULL OR target = :target))"
                             : "(SELECT id FROM source WHERE :role = 'target' AND (:target IS NULL OR target = :target))";
}

// The same for the summaries, which only files with them have.
constexpr const char* kSeriesInScope =
    "(SELECT id FROM series WHERE role = :role AND (:target IS NULL OR target = :target))";

void bindNamed(sqlite3_stmt* s, const char* name, std::int64_t value) {
  if (const int i = sqlite3_bind_parameter_index(s, name); i > 0) sqlite3_bind_int64(s, i, value);
}

void bindScope(sqlite3_stmt* s, const std::optional<std::string>& target, SourceRole role) {
  if (const int i = sqlite3_bind_parameter_index(s, ":role"); i > 0) sqlite3_bind_text(s, i, roleName(role), -1, SQLITE_STATIC);
  if (const int i = sqlite3_bind_parameter_index(s, ":target"); i > 0) {
    if (target)
      sqlite3_bind_text(s, i, target->data(), static_cast<int>(target->size()), SQLITE_STATIC);
    else
      sqlite3_bind_null(s, i);
  }
}

std::optional<std::int64_t> replyOf(sqlite3_stmt* s, int column) {
  if (sqlite3_column_type(s, column) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_int64(s, column);
}

// Reads in one snapshot: a writer committing meanwhile cannot make the
// summaries and the probes read after them disagree.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(sqlite3* db) : db_(sqlite3_get_autocommit(db) ? db : nullptr) {
    if (db_ && exec(db_, "BEGIN") != SQLITE_OK) db_ = nullptr;
  }
  ~ReadSnapshot() {
    if (db_) exec(db_, "COMMIT");
  }
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;

 private:
  sqlite3* db_;
};

constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();

// Enough replies that the RFC 3550 jitter of the whole run is decided: the
// weight left on anything older is (15/16)^4096, about 1e-115.
constexpr int kJitterReplies = 4097;

}  // namespace

// The range and scope of a query over the probe rows, with a lower bound on
// the row id taken from its start, so the rows are read in id order from there.
void HistoryStore::bindProbeRange(sqlite3_stmt* s, const Query& query) const {
  bindNamed(s, ":since", query.sinceUtcMs);
  bindNamed(s, ":until", query.untilUtcMs.value_or(kNoEnd));
  bindNamed(s, ":after", query.afterId);
  bindNamed(s, ":first", query.sinceUtcMs > 0 ? firstIdSince(query.sinceUtcMs) : 0);
  bindScope(s, query.target, query.role);
}

namespace {

// The first probe row at or after id that can be read, seeking past
// damaged pages: the smallest distance that lands beyond the damage,
// doubled until one does and then narrowed down. Empty when nothing
// readable follows.
std::optional<std::int64_t> nextReadableId(sqlite3* db, std::int64_t id) {
  Statement seek(db, "SELECT id FROM probe WHERE id >= ?1 ORDER BY id LIMIT 1");
  if (seek.code() != SQLITE_OK) return std::nullopt;
  auto at = [&](std::int64_t offset, std::int64_t& found) {
    sqlite3_reset(seek.get());
    sqlite3_bind_int64(seek.get(), 1, id + offset);
    const int code = sqlite3_step(seek.get());
    if (code == SQLITE_ROW) found = sqlite3_column_int64(seek.get(), 0);
    return code;
  };
  std::int64_t found = 0, damaged = 0, readable = 1;
  int code;
  while (problemOf(code = at(readable, found)) == StoreProblem::Damaged) {
    damaged = readable;
    if (readable > (std::int64_t{1} << 40)) return std::nullopt;
    readable *= 2;
  }
  if (code != SQLITE_ROW && code != SQLITE_DONE) return std::nullopt;
  while (readable - damaged > 1) {
    const std::int64_t middle = damaged + (readable - damaged) / 2;
    std::int64_t there = 0;
    code = at(middle, there);
    if (problemOf(code) == StoreProblem::Damaged) {
      damaged = middle;
    } else {
      readable = middle;
      if (code == SQLITE_ROW) found = there;
    }
  }
  if (at(readable, found) != SQLITE_ROW) return std::nullopt;
  return found;
}

// Steps over probe rows in id order (column idColumn), skipping the parts
// of a damaged file that cannot be read: the statement binds its lower
// bound to :after and is run again from past the damage. Gives SQLite's
// last code, or SQLITE_CORRUPT once the end was reached past damage.
template <class EachRow>
int stepPastDamage(sqlite3* db, sqlite3_stmt* s, int idColumn, std::int64_t after, EachRow&& each) {
  const int afterIndex = sqlite3_bind_parameter_index(s, ":after");
  const int firstIndex = sqlite3_bind_parameter_index(s, ":first");
  bool skipped = false;
  std::int64_t resumedAt = after;
  for (;;) {
    int code;
    while ((code = sqlite3_step(s)) == SQLITE_ROW) {
      after = sqlite3_column_int64(s, idColumn);
      if (!each(s)) return SQLITE_DONE;
    }
    if (code == SQLITE_DONE) return skipped ? SQLITE_CORRUPT : SQLITE_DONE;
    if (problemOf(code) != StoreProblem::Damaged || afterIndex == 0) return code;
    skipped = true;
    const std::optional<std::int64_t> next = nextReadableId(db, after + 1);
    // No way past it, or none that gets further: what was read is all.
    if (!next || *next <= resumedAt) return SQLITE_CORRUPT;
    resumedAt = *next;
    sqlite3_reset(s);
    // Both bounds, so the search starts beyond the damage rather than
    // walking into it again from the range's start.
    sqlite3_bind_int64(s, afterIndex, *next - 1);
    if (firstIndex > 0) sqlite3_bind_int64(s, firstIndex, *next);
  }
}

// What a read that skipped damage says: the rows were given, some are
// missing.
StoreResult damagedRead(sqlite3* db, int code) {
  StoreResult r = resultOf(db, code);
  if (r.problem == StoreProblem::Damaged) {
    r.partial = true;
    r.message = "the damaged parts could not be read; the rest was";
  }
  return r;
}

}  // namespace

StoreResult HistoryStore::read(const Query& query, const std::function<bool(const Row&)>& each) const {
  const std::string sql =
      "SELECT p.id, p.at_ms, s.target, s.address, s.method, p.status, " + rttUs("p.") + ", " +
      (version_ >= kFirstWithRoles ? "s.role" : "'target'") +
      // In id order from :first, never through the time index and a sort:
      // the rows come as they are read, and past damage the read goes on
      // from the next readable id.
      " FROM probe p NOT INDEXED JOIN source s ON s.id = p.source"
      " WHERE p.id >= :first AND p.id > :after AND p.at_ms >= :since AND p.at_ms < :until AND p.source IN " +
      sourcesOf(version_) + " ORDER BY p.id";
  Statement select(db_, sql.c_str());
  if (select.code() != SQLITE_OK) return resultOf(db_, select.code());
  sqlite3_stmt* s = select.get();
  bindProbeRange(s, query);
  auto text = [](sqlite3_stmt* s, int column) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
  };
  const int code = stepPastDamage(db_, s, 0, query.afterId, [&](sqlite3_stmt* s) {
    Row row;
    row.id = sqlite3_column_int64(s, 0);
    row.record.utcMs = sqlite3_column_int64(s, 1);
    row.record.target = text(s, 2);
    row.record.address = text(s, 3);
    row.record.method = text(s, 4);
    row.record.status = static_cast<std::uint32_t>(sqlite3_column_int64(s, 5));
    if (const auto reply = replyOf(s, 6)) row.record.roundTrip = std::chrono::microseconds(*reply);
    row.record.role = text(s, 7) == "gateway" ? SourceRole::Gateway : SourceRole::Target;
    return each(row);
  });
  return damagedRead(db_, code == SQLITE_DONE ? SQLITE_OK : code);
}

StoreResult HistoryStore::readOutcomes(
    const Query& query, const std::function<void(std::int64_t, bool, std::int64_t)>& each) const {
  const std::string sql =
      "SELECT at_ms, CASE WHEN status = 0 THEN " + rttUs() + " END, id FROM probe NOT INDEXED"
      " WHERE id >= :first AND id > :after AND at_ms >= :since AND at_ms < :until AND source IN " +
      sourcesOf(version_) + " ORDER BY id";
  Statement select(db_, sql.c_str());
  if (select.code() != SQLITE_OK) return resultOf(db_, select.code());
  sqlite3_stmt* s = select.get();
  bindProbeRange(s, query);
  const int code = stepPastDamage(db_, s, 2, query.afterId, [&](sqlite3_stmt* s) {
    const bool received = sqlite3_column_type(s, 1) != SQLITE_NULL;
    each(sqlite3_column_int64(s, 0), received, received ? sqlite3_column_int64(s, 1) : 0);
    return true;
  });
  return damagedRead(db_, code == SQLITE_DONE ? SQLITE_OK : code);
}

StoreResult HistoryStore::rawStatistics(const Query& query, insight::ProbeStatistics& statistics) const {
  insight::StatisticsAccumulator accumulator;
  const StoreResult result = readOutcomes(query, [&](std::int64_t, bool received, std::int64_t rttUs) {
    accumulator.add({0, 0, received, static_cast<double>(rttUs) / 1000.0});
  });
  if (result || result.partial) statistics = accumulator.finish();
  return result;
}

StoreResult HistoryStore::statistics(const Query& query, insight::ProbeStatistics& statistics) const {
  ReadSnapshot snapshot(db_);
  // Following (afterId) or an end to the range is for short ranges: read
  // as they are.
  if (hasSummaries() && query.afterId == 0 && !query.untilUtcMs) {
    StoreResult result;
    // Summaries a damaged file cannot give are counted from the probes
    // that can be read.
    if (summaryStatistics(query, statistics, result) ||
        (!result && result.problem != StoreProblem::Damaged))
      return result;
  }
  return rawStatistics(query, statistics);
}

bool HistoryStore::summaryStatistics(const Query& query, insight::ProbeStatistics& statistics,
                                     StoreResult& result) const {
  const std::string scope = sourcesOf(version_);
  // The summaries begin at the first full hour of the range; the probes
  // before it are read one by one.
  const std::int64_t wholeFrom = (floorDiv(query.sinceUtcMs - 1, kHourMs) + 1) * kHourMs;
  insight::StatisticsAccumulator accumulator;
  std::int64_t lastId = 0, firstId = 0;
  {
    const std::string sql = "SELECT id, CASE WHEN status = 0 THEN " + rttUs() + " END FROM probe"
                            " WHERE at_ms >= :since AND at_ms < :whole AND source IN " + scope + " ORDER BY id";
    Statement select(db_, sql.c_str());
    if (select.code() != SQLITE_OK) return result = resultOf(db_, select.code()), false;
    sqlite3_stmt* s = select.get();
    bindNamed(s, ":since", query.sinceUtcMs);
    bindNamed(s, ":whole", wholeFrom);
    bindScope(s, query.target, query.role);
    int code;
    while ((code = sqlite3_step(s)) == SQLITE_ROW) {
      lastId = sqlite3_column_int64(s, 0);
      if (firstId == 0) firstId = lastId;
      const std::optional<std::int64_t> reply = replyOf(s, 1);
      accumulator.add({0, 0, reply.has_value(), reply ? static_cast<double>(*reply) / 1000.0 : 0});
    }
    if (code != SQLITE_DONE) return result = resultOf(db_, code), false;
  }
  {
    const std::string sql =
        "SELECT first_id, last_id, sent, received, rtt_min, rtt_max, rtt_sum, rtt_squares, first_rtt, last_rtt,"
        " diff_sum, diffs FROM probe_minute WHERE minute >= :minute AND series IN " + std::string(kSeriesInScope) +
        " ORDER BY first_id";
    Statement select(db_, sql.c_str());
    if (select.code() != SQLITE_OK) return result = resultOf(db_, select.code()), false;
    sqlite3_stmt* s = select.get();
    bindNamed(s, ":minute", wholeFrom / kMinuteMs);
    bindScope(s, query.target, query.role);
    int code;
    while ((code = sqlite3_step(s)) == SQLITE_ROW) {
      const std::int64_t first = sqlite3_column_int64(s, 0);
      // Minutes that overlap in the order of recording (the wall clock was
      // set back, or a target came back within a minute) cannot be laid
      // end to end: the range is read probe by probe instead.
      if (first <= lastId) return false;
      if (firstId == 0) firstId = first;
      lastId = sqlite3_column_int64(s, 1);
      insight::ProbeRun run;
      run.sent = static_cast<std::uint64_t>(sqlite3_column_int64(s, 2));
      run.received = static_cast<std::uint64_t>(sqlite3_column_int64(s, 3));
      // An older file read as it is (not upgraded) sums whole milliseconds.
      const std::int64_t unit = summaryUnitUs();
      run.minUs = sqlite3_column_int64(s, 4) * unit;
      run.maxUs = sqlite3_column_int64(s, 5) * unit;
      run.sumUs = sqlite3_column_int64(s, 6) * unit;
      run.sumSquaresUs = sqlite3_column_int64(s, 7) * unit * unit;
      run.firstUs = sqlite3_column_int64(s, 8) * unit;
      run.lastUs = sqlite3_column_int64(s, 9) * unit;
      run.absDiffSumUs = sqlite3_column_int64(s, 10) * unit;
      run.diffs = static_cast<std::uint64_t>(sqlite3_column_int64(s, 11));
      accumulator.addRun(run);
    }
    if (code != SQLITE_DONE) return result = resultOf(db_, code), false;
  }
  {
    const std::string sql = "SELECT rtt_ms, sum(count) FROM probe_rtt_hour WHERE hour >= :hour AND series IN " +
                            std::string(kSeriesInScope) + " GROUP BY rtt_ms";
    Statement select(db_, sql.c_str());
    if (select.code() != SQLITE_OK) return result = resultOf(db_, select.code()), false;
    sqlite3_stmt* s = select.get();
    bindNamed(s, ":hour", wholeFrom / kHourMs);
    bindScope(s, query.target, query.role);
    int code;
    // Counted per whole millisecond: over whole hours the percentiles are
    // to the millisecond (its start), as the file keeps them.
    while ((code = sqlite3_step(s)) == SQLITE_ROW)
      accumulator.addRoundTripCount(sqlite3_column_int64(s, 0) * 1000,
                                    static_cast<std::uint64_t>(sqlite3_column_int64(s, 1)));
    if (code != SQLITE_DONE) return result = resultOf(db_, code), false;
  }
  {
    // The most recent replies, newest first, walking back by id from the
    // last probe in range (the time index would mean sorting the month).
    const std::string sql =
        "SELECT " + rttUs() + " FROM probe NOT INDEXED WHERE id BETWEEN :first AND :last AND at_ms >= :since"
        " AND status = 0 AND " + rttUs() + " IS NOT NULL AND source IN " + scope + " ORDER BY id DESC LIMIT :limit";
    Statement select(db_, sql.c_str());
    if (select.code() != SQLITE_OK) return result = resultOf(db_, select.code()), false;
    sqlite3_stmt* s = select.get();
    bindNamed(s, ":first", firstId);
    bindNamed(s, ":last", lastId);
    bindNamed(s, ":since", query.sinceUtcMs);
    bindNamed(s, ":limit", kJitterReplies);
    bindScope(s, query.target, query.role);
    std::vector<std::int64_t> replies;
    int code;
    while ((code = sqlite3_step(s)) == SQLITE_ROW) replies.push_back(sqlite3_column_int64(s, 0));
    if (code != SQLITE_DONE) return result = resultOf(db_, code), false;
    std::reverse(replies.begin(), replies.end());
    accumulator.recomputeJitter(replies);
  }
  statistics = accumulator.finish();
  result = {};
  return true;
}

StoreResult HistoryStore::readBuckets(const BucketQuery& query, const std::function<bool(const Bucket&)>& each) const {
  const std::int64_t width = std::max<std::int64_t>(1, query.widthMs / kMinuteMs);
  const std::int64_t fromMinute = floorDiv(query.fromUtcMs, kMinuteMs);
  const std::int64_t toMinute = floorDiv(query.toUtcMs - 1, kMinuteMs) + 1;
  if (toMinute <= fromMinute) return {};
  // The minutes (or, from a file without summaries, the probes) are summed
  // into buckets here: the spread of round trips cannot be summed in SQL.
  // A file without summaries (an older one opened read-only) is read probe
  // by probe: slower, same counts, exact times.
  const std::string sql =
      hasSummaries()
          ? "SELECT minute, sent, received, rtt_min, rtt_max, " + std::string(hasSteps() ? "rtt_steps" : "NULL") +
                " FROM probe_minute WHERE minute >= :from AND minute < :to AND series IN " +
                std::string(kSeriesInScope)
          : "SELECT at_ms / 60000, 1, status = 0 AND " + rttUs() + " IS NOT NULL, " + rttUs() + ", " + rttUs() +
                ", NULL FROM probe WHERE at_ms >= :from * 60000 AND at_ms < :to * 60000 AND source IN " +
                sourcesOf(version_);
  ReadSnapshot snapshot(db_);
  Statement select(db_, sql.c_str());
  if (select.code() != SQLITE_OK) return resultOf(db_, select.code());
  sqlite3_stmt* s = select.get();
  bindNamed(s, ":from", fromMinute);
  bindNamed(s, ":to", toMinute);
  bindScope(s, query.target, query.role);
  std::map<std::int64_t, Bucket> buckets;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> steps;
  int code;
  while ((code = sqlite3_step(s)) == SQLITE_ROW) {
    const std::int64_t index = (sqlite3_column_int64(s, 0) - fromMinute) / width;
    Bucket& bucket = buckets[index];
    bucket.startUtcMs = (fromMinute + index * width) * kMinuteMs;
    bucket.sent += static_cast<std::uint64_t>(sqlite3_column_int64(s, 1));
    const auto received = static_cast<std::uint64_t>(sqlite3_column_int64(s, 2));
    if (received == 0) continue;
    bucket.received += received;
    // The graph draws whole milliseconds (cut off, as the caption shows them).
    const std::int64_t unit = hasSummaries() ? summaryUnitUs() : 1;
    const auto low = static_cast<std::int32_t>(floorDiv(sqlite3_column_int64(s, 3) * unit, 1000));
    const auto high = static_cast<std::int32_t>(floorDiv(sqlite3_column_int64(s, 4) * unit, 1000));
    if (!bucket.minMs || low < *bucket.minMs) bucket.minMs = low;
    if (!bucket.maxMs || high > *bucket.maxMs) bucket.maxMs = high;
    if (!hasSummaries()) {
      bucket.replies.add(low);
    } else if (sqlite3_column_type(s, 5) == SQLITE_BLOB &&
               RoundTripHistogram::decodeSteps(sqlite3_column_blob(s, 5),
                                               static_cast<std::size_t>(sqlite3_column_bytes(s, 5)), steps)) {
      for (const auto& [step, count] : steps) bucket.replies.addStep(step, count);
    }
  }
  if (code != SQLITE_DONE) return resultOf(db_, code);
  for (const auto& [index, bucket] : buckets)
    if (!each(bucket)) return {};
  return {};
}

StoreResult HistoryStore::readMinuteRuns(std::int64_t fromUtcMs, std::int64_t toUtcMs, SourceRole role,
                                         const std::function<bool(const MinuteRuns&)>& each,
                                         const std::optional<std::string>& target) const {
  const std::int64_t fromMinute = floorDiv(fromUtcMs, kMinuteMs);
  const std::int64_t toMinute = floorDiv(toUtcMs - 1, kMinuteMs) + 1;
  if (toMinute <= fromMinute || !hasSteps()) return {};
  const std::string sql =
      "SELECT series, minute, sent, received, lead_lost, lead_start, first_reply, trail_lost, trail_start, last_at,"
      " lost_runs FROM probe_minute WHERE minute >= :from AND minute < :to AND series IN " +
      std::string(kSeriesInScope) + " ORDER BY series, minute";
  ReadSnapshot snapshot(db_);
  Statement select(db_, sql.c_str());
  if (select.code() != SQLITE_OK) return resultOf(db_, select.code());
  sqlite3_stmt* s = select.get();
  bindNamed(s, ":from", fromMinute);
  bindNamed(s, ":to", toMinute);
  bindScope(s, target, role);
  MinuteRuns row;
  int code;
  while ((code = sqlite3_step(s)) == SQLITE_ROW) {
    row.series = sqlite3_column_int64(s, 0);
    row.minute = sqlite3_column_int64(s, 1);
    row.sent = static_cast<std::uint64_t>(sqlite3_column_int64(s, 2));
    row.received = static_cast<std::uint64_t>(sqlite3_column_int64(s, 3));
    MinuteLossRuns& l = row.losses;
    l.leadLost = static_cast<std::uint64_t>(sqlite3_column_int64(s, 4));
    l.leadStartMs = sqlite3_column_int64(s, 5);
    l.firstReplyMs = sqlite3_column_int64(s, 6);
    l.trailLost = static_cast<std::uint64_t>(sqlite3_column_int64(s, 7));
    l.trailStartMs = sqlite3_column_int64(s, 8);
    l.lastProbeMs = sqlite3_column_int64(s, 9);
    l.decodeInner(sqlite3_column_blob(s, 10), static_cast<std::size_t>(sqlite3_column_bytes(s, 10)));
    if (!each(row)) return {};
  }
  return resultOf(db_, code == SQLITE_DONE ? SQLITE_OK : code);
}

StoreResult HistoryStore::targets(SourceRole role, std::vector<std::string>& out) const {
  out.clear();
  // A file from before roles holds targets only.
  const std::string sql = version_ >= kFirstWithRoles
                              ? "SELECT target FROM source WHERE role = :role GROUP BY target ORDER BY min(id)"
                              : "SELECT target FROM source WHERE :role = 'target' GROUP BY target ORDER BY min(id)";
  Statement select(db_, sql.c_str());
  if (select.code() != SQLITE_OK) return resultOf(db_, select.code());
  bindScope(select.get(), std::nullopt, role);
  int code;
  while ((code = sqlite3_step(select.get())) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
    out.emplace_back(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(select.get(), 0)));
  }
  return resultOf(db_, code == SQLITE_DONE ? SQLITE_OK : code);
}

std::string HistoryStore::rttUs(const char* prefix) const {
  const std::string p = prefix;
  return version_ >= kFirstInMicroseconds ? p + "rtt_us" : "(" + p + "rtt_ms * 1000)";
}

std::int64_t HistoryStore::summaryUnitUs() const { return version_ >= kFirstInMicroseconds ? 1 : 1000; }

std::int64_t HistoryStore::lastId() const {
  Statement select(db_, "SELECT coalesce(max(id), 0) FROM probe");
  if (select.code() != SQLITE_OK || sqlite3_step(select.get()) != SQLITE_ROW) return 0;
  return sqlite3_column_int64(select.get(), 0);
}

}  // namespace history
