#include "history/HistoryStore.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <utility>

namespace history {
namespace {

// Short: the store is written from the event loop, which must never wait
// long for another process holding the file. A busy file is tried again at
// the next batch.
constexpr int kBusyWaitMs = 50;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS probe("
    " id INTEGER PRIMARY KEY,"
    " at_ms INTEGER NOT NULL,"
    " target TEXT NOT NULL,"
    " address TEXT NOT NULL,"
    " method TEXT NOT NULL,"
    " status INTEGER NOT NULL,"
    " rtt_ms INTEGER);"
    // Time ranges find their first row here; from there rows are read in
    // id order, which is the order the probes were sent in even when the
    // wall clock was set back in between.
    "CREATE INDEX IF NOT EXISTS probe_by_time ON probe(at_ms);"
    "CREATE INDEX IF NOT EXISTS probe_by_target ON probe(target, at_ms);";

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

StoreResult HistoryStore::append(std::span<const ProbeRecord> records) {
  if (records.empty()) return {};
  int code = exec(db_, "BEGIN IMMEDIATE");
  if (code != SQLITE_OK) return resultOf(db_, code);
  {
    Statement insert(db_,
                     "INSERT INTO probe(at_ms, target, address, method, status, rtt_ms) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    code = insert.code();
    for (std::size_t i = 0; code == SQLITE_OK && i < records.size(); ++i) {
      const ProbeRecord& r = records[i];
      sqlite3_stmt* s = insert.get();
      sqlite3_bind_int64(s, 1, r.utcMs);
      sqlite3_bind_text(s, 2, r.target.data(), static_cast<int>(r.target.size()), SQLITE_STATIC);
      sqlite3_bind_text(s, 3, r.address.data(), static_cast<int>(r.address.size()), SQLITE_STATIC);
      sqlite3_bind_text(s, 4, r.method.data(), static_cast<int>(r.method.size()), SQLITE_STATIC);
      sqlite3_bind_int64(s, 5, r.status);
      if (r.roundTripMs)
        sqlite3_bind_int(s, 6, *r.roundTripMs);
      else
        sqlite3_bind_null(s, 6);
      code = sqlite3_step(s);
      if (code == SQLITE_DONE) code = SQLITE_OK;
      sqlite3_reset(s);
    }
  }
  if (code == SQLITE_OK) code = exec(db_, "COMMIT");
  if (code != SQLITE_OK) {
    StoreResult failed = resultOf(db_, code);
    exec(db_, "ROLLBACK");
    return failed;
  }
  return {};
}

StoreResult HistoryStore::deleteBefore(std::int64_t utcMs) {
  Statement remove(db_, "DELETE FROM probe WHERE at_ms < ?1");
  if (remove.code() != SQLITE_OK) return resultOf(db_, remove.code());
  sqlite3_bind_int64(remove.get(), 1, utcMs);
  const int code = sqlite3_step(remove.get());
  return resultOf(db_, code == SQLITE_DONE ? SQLITE_OK : code);
}

// The first probe recorded at or after the start of the range (found in the
// time index alone); reading on from there by id is a straight walk through
// the table, in the order the probes were sent.
#define FIRST_SINCE "coalesce((SELECT min(id) FROM probe INDEXED BY probe_by_time WHERE at_ms >= ?1), 9223372036854775807)"

StoreResult HistoryStore::read(const Query& query, const std::function<bool(const Row&)>& each) const {
  const char* sql = query.target
                        ? "SELECT id, at_ms, target, address, method, status, rtt_ms FROM probe"
                          " WHERE id >= " FIRST_SINCE " AND id > ?2 AND at_ms >= ?1 AND target = ?3 ORDER BY id"
                        : "SELECT id, at_ms, target, address, method, status, rtt_ms FROM probe"
                          " WHERE id >= " FIRST_SINCE " AND id > ?2 AND at_ms >= ?1 ORDER BY id";
  Statement select(db_, sql);
  if (select.code() != SQLITE_OK) return resultOf(db_, select.code());
  sqlite3_stmt* s = select.get();
  sqlite3_bind_int64(s, 1, query.sinceUtcMs);
  sqlite3_bind_int64(s, 2, query.afterId);
  if (query.target) sqlite3_bind_text(s, 3, query.target->data(), static_cast<int>(query.target->size()), SQLITE_STATIC);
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
                        ? "SELECT at_ms, status, rtt_ms FROM probe"
                          " WHERE id >= " FIRST_SINCE " AND at_ms >= ?1 AND target = ?2 ORDER BY id"
                        : "SELECT at_ms, status, rtt_ms FROM probe WHERE id >= " FIRST_SINCE " AND at_ms >= ?1 ORDER BY id";
  Statement select(db_, sql);
  if (select.code() != SQLITE_OK) return resultOf(db_, select.code());
  sqlite3_stmt* s = select.get();
  sqlite3_bind_int64(s, 1, query.sinceUtcMs);
  if (query.target) sqlite3_bind_text(s, 2, query.target->data(), static_cast<int>(query.target->size()), SQLITE_STATIC);
  int code;
  while ((code = sqlite3_step(s)) == SQLITE_ROW) {
    const bool received = sqlite3_column_int64(s, 1) == 0 && sqlite3_column_type(s, 2) != SQLITE_NULL;
    each(sqlite3_column_int64(s, 0), received, received ? sqlite3_column_int(s, 2) : 0);
  }
  return resultOf(db_, code == SQLITE_DONE ? SQLITE_OK : code);
}

std::int64_t HistoryStore::lastId() const {
  Statement select(db_, "SELECT coalesce(max(id), 0) FROM probe");
  if (select.code() != SQLITE_OK || sqlite3_step(select.get()) != SQLITE_ROW) return 0;
  return sqlite3_column_int64(select.get(), 0);
}

}  // namespace history
