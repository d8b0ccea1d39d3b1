// A prepared statement that finalizes itself, and a plain one-off command:
// the two ways this folder talks to SQLite.
#pragma once

#include <sqlite3.h>

#include <map>

namespace history {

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

// Statements a connection runs for every batch, prepared once: preparing
// costs more than running them for the one or two probes of a batch.
class StatementCache {
 public:
  explicit StatementCache(sqlite3* db) : db_(db) {}
  ~StatementCache() {
    for (auto& [sql, stmt] : prepared_) sqlite3_finalize(stmt);
  }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  sqlite3* db() const { return db_; }

  // sql must be a string literal: its address is the key.
  int prepare(const char* sql, sqlite3_stmt*& stmt) {
    if (const auto found = prepared_.find(sql); found != prepared_.end()) {
      stmt = found->second;
      return SQLITE_OK;
    }
    const int code = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (code == SQLITE_OK) prepared_.emplace(sql, stmt);
    return code;
  }

 private:
  sqlite3* db_;
  std::map<const char*, sqlite3_stmt*> prepared_;
};

// A statement borrowed from the cache, reset and unbound when done, so it
// holds no lock and no stale value between uses.
class CachedStatement {
 public:
  CachedStatement(StatementCache& cache, const char* sql) { code_ = cache.prepare(sql, stmt_); }
  ~CachedStatement() {
    if (stmt_) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;
  int code() const { return code_; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int code_ = SQLITE_OK;
};

inline int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Runs a statement without results (BEGIN, COMMIT) from the cache: every
// batch opens and closes a transaction, and parsing those two anew each time
// was a visible part of a batch's cost.
inline int run(StatementCache& cache, const char* sql) {
  const CachedStatement statement(cache, sql);
  if (statement.code() != SQLITE_OK) return statement.code();
  const int code = sqlite3_step(statement.get());
  return code == SQLITE_DONE || code == SQLITE_ROW ? SQLITE_OK : code;
}

}  // namespace history
