#include "history/HistoryStore.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <utility>

namespace history {
namespace {

// Short: the store is written from the event loop, which must never wait
// long for another process holding the file. A busy file is tried again at
// the next batch.
constexpr int kBusyWaitMs = 50;

// Where a probe went is stored once per distinct target, address and method,
// so a probe row is a handful of bytes: the history of a month at one probe
// a second stays small and quick to read.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS source("
    " id INTEGER PRIMARY KEY,"
    " target TEXT NOT NULL,"
    " address TEXT NOT NULL,"
    " method TEXT NOT NULL,"
    " UNIQUE(target, address, method));"
    "CREATE TABLE IF NOT EXISTS probe("
    " id INTEGER PRIMARY KEY,"
    " at_ms INTEGER NOT NULL,"
    " source INTEGER NOT NULL REFERENCES source(id),"
    " status INTEGER NOT NULL,"
    " rtt_ms INTEGER);"
    // Time ranges find their first row here; from there rows are read in
    // id order, which is the order the probes were sent in even when the
    // wall clock was set back in between.
    "CREATE INDEX IF NOT EXISTS probe_by_time ON probe(at_ms);"
    "PRAGMA user_version = 1;";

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

// A prepared statement that finalizes itself.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { code_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  int code() const { return code_; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int code_ = SQLITE_OK;
};

int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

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

sqlite3* openConnection(const std::string& path, HistoryStore::Mode mode, int& code) {
  sqlite3* db = nullptr;
  const int flags = mode == HistoryStore::Mode::ReadOnly ? SQLITE_OPEN_READONLY
                                                         : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  code = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (db) sqlite3_extended_result_codes(db, 1);
  return db;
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
  return exec(db, kSchema);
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

HistoryStore::HistoryStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

HistoryStore::~HistoryStore() { sqlite3_close_v2(db_); }

std::unique_ptr<HistoryStore> HistoryStore::open(const std::string& path, Mode mode, StoreResult& result,
                                                 std::string* movedAside) {
  if (mode == Mode::ReadWrite) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    int code = SQLITE_OK;
    sqlite3* db = openConnection(path, mode, code);
    if (code == SQLITE_OK) code = prepare(db, mode);
    if (code == SQLITE_OK) {
      result = {};
      return std::unique_ptr<HistoryStore>(new HistoryStore(db, path));
    }
    result = resultOf(db, code);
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

std::optional<std::int64_t> HistoryStore::sourceId(const ProbeRecord& r) {
  const std::string key = r.target + '\0' + r.address + '\0' + r.method;
  if (const auto known = sources_.find(key); known != sources_.end()) return known->second;
  Statement insert(db_, "INSERT OR IGNORE INTO source(target, address, method) VALUES(?1, ?2, ?3)");
  Statement select(db_, "SELECT id FROM source WHERE target = ?1 AND address = ?2 AND method = ?3");
  if (insert.code() != SQLITE_OK || select.code() != SQLITE_OK) return std::nullopt;
  for (sqlite3_stmt* s : {insert.get(), select.get()}) {
    sqlite3_bind_text(s, 1, r.target.data(), static_cast<int>(r.target.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 2, r.address.data(), static_cast<int>(r.address.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 3, r.method.data(), static_cast<int>(r.method.size()), SQLITE_STATIC);
  }
  if (sqlite3_step(insert.get()) != SQLITE_DONE || sqlite3_step(select.get()) != SQLITE_ROW) return std::nullopt;
  const std::int64_t id = sqlite3_column_int64(select.get(), 0);
  // Remembered only once committed: a rolled-back batch may take its new
  // source row with it.
  pendingSources_.emplace_back(key, id);
  return id;
}

StoreResult HistoryStore::append(std::span<const ProbeRecord> records) {
  if (records.empty()) return {};
  int code = exec(db_, "BEGIN IMMEDIATE");
  if (code != SQLITE_OK) return resultOf(db_, code);
  pendingSources_.clear();
  {
    Statement insert(db_, "INSERT INTO probe(at_ms, source, status, rtt_ms) VALUES(?1, ?2, ?3, ?4)");
    code = insert.code();
    for (std::size_t i = 0; code == SQLITE_OK && i < records.size(); ++i) {
      const ProbeRecord& r = records[i];
      const std::optional<std::int64_t> source = sourceId(r);
      if (!source) {
        code = sqlite3_errcode(db_);
        if (code == SQLITE_OK) code = SQLITE_ERROR;
        break;
      }
      sqlite3_stmt* s = insert.get();
      sqlite3_bind_int64(s, 1, r.utcMs);
      sqlite3_bind_int64(s, 2, *source);
      sqlite3_bind_int64(s, 3, r.status);
      if (r.roundTripMs)
        sqlite3_bind_int(s, 4, *r.roundTripMs);
      else
        sqlite3_bind_null(s, 4);
      code = sqlite3_step(s);
      if (code == SQLITE_DONE) code = SQLITE_OK;
      sqlite3_reset(s);
    }
  }
  if (code == SQLITE_OK) code = exec(db_, "COMMIT");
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

StoreResult HistoryStore::deleteBefore(std::int64_t utcMs) {
  Statement remove(db_, "DELETE FROM probe WHERE at_ms < ?1");
  if (remove.code() != SQLITE_OK) return resultOf(db_, remove.code());
  sqlite3_bind_int64(remove.get(), 1, utcMs);
  const int code = sqlite3_step(remove.get());
  return resultOf(db_, code == SQLITE_DONE ? SQLITE_OK : code);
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

StoreResult HistoryStore::read(const Query& query, const std::function<bool(const Row&)>& each) const {
  const char* sql = query.target
                        ? "SELECT p.id, p.at_ms, s.target, s.address, s.method, p.status, p.rtt_ms"
                          " FROM probe p JOIN source s ON s.id = p.source"
                          " WHERE p.id >= ?4 AND p.id > ?2 AND p.at_ms >= ?1 AND s.target = ?3 ORDER BY p.id"
                        : "SELECT p.id, p.at_ms, s.target, s.address, s.method, p.status, p.rtt_ms"
                          " FROM probe p JOIN source s ON s.id = p.source"
                          " WHERE p.id >= ?4 AND p.id > ?2 AND p.at_ms >= ?1 ORDER BY p.id";
  const std::int64_t firstId = query.sinceUtcMs > 0 ? firstIdSince(query.sinceUtcMs) : 0;
  Statement select(db_, sql);
  if (select.code() != SQLITE_OK) return resultOf(db_, select.code());
  sqlite3_stmt* s = select.get();
  sqlite3_bind_int64(s, 1, query.sinceUtcMs);
  sqlite3_bind_int64(s, 2, query.afterId);
  if (query.target) sqlite3_bind_text(s, 3, query.target->data(), static_cast<int>(query.target->size()), SQLITE_STATIC);
  sqlite3_bind_int64(s, 4, firstId);
  int code;
  auto text = [s](int column) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
  };
  while ((code = sqlite3_step(s)) == SQLITE_ROW) {
    Row row;
    row.id = sqlite3_column_int64(s, 0);
    row.record.utcMs = sqlite3_column_int64(s, 1);
    row.record.target = text(2);
    row.record.address = text(3);
    row.record.method = text(4);
    row.record.status = static_cast<std::uint32_t>(sqlite3_column_int64(s, 5));
    if (sqlite3_column_type(s, 6) != SQLITE_NULL) row.record.roundTripMs = sqlite3_column_int(s, 6);
    if (!each(row)) return {};
  }
  return resultOf(db_, code == SQLITE_DONE ? SQLITE_OK : code);
}

StoreResult HistoryStore::readOutcomes(
    const Query& query, const std::function<void(std::int64_t, bool, std::int32_t)>& each) const {
  const char* sql = query.target
                        ? "SELECT at_ms, CASE WHEN status = 0 THEN rtt_ms END FROM probe WHERE id >= ?3 AND at_ms >= ?1"
                          " AND source IN (SELECT id FROM source WHERE target = ?2) ORDER BY id"
                        : "SELECT at_ms, CASE WHEN status = 0 THEN rtt_ms END FROM probe"
                          " WHERE id >= ?3 AND at_ms >= ?1 ORDER BY id";
  const std::int64_t firstId = query.sinceUtcMs > 0 ? firstIdSince(query.sinceUtcMs) : 0;
  Statement select(db_, sql);
  if (select.code() != SQLITE_OK) return resultOf(db_, select.code());
  sqlite3_stmt* s = select.get();
  sqlite3_bind_int64(s, 1, query.sinceUtcMs);
  if (query.target) sqlite3_bind_text(s, 2, query.target->data(), static_cast<int>(query.target->size()), SQLITE_STATIC);
  sqlite3_bind_int64(s, 3, firstId);
  int code;
  while ((code = sqlite3_step(s)) == SQLITE_ROW) {
    const bool received = sqlite3_column_type(s, 1) != SQLITE_NULL;
    each(sqlite3_column_int64(s, 0), received, received ? sqlite3_column_int(s, 1) : 0);
  }
  return resultOf(db_, code == SQLITE_DONE ? SQLITE_OK : code);
}

std::int64_t HistoryStore::lastId() const {
  Statement select(db_, "SELECT coalesce(max(id), 0) FROM probe");
  if (select.code() != SQLITE_OK || sqlite3_step(select.get()) != SQLITE_ROW) return 0;
  return sqlite3_column_int64(select.get(), 0);
}

}  // namespace history
