// The history store's reads by time span, for the history window.
#include "history/HistoryStore.h"

#include <sqlite3.h>

namespace history {
namespace {

StoreResult failure(sqlite3* db, int code) {
  StoreResult r;
  r.problem = (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED ? StoreProblem::Locked
              : (code & 0xFF) == SQLITE_CORRUPT || (code & 0xFF) == SQLITE_NOTADB ? StoreProblem::Damaged
                                                                                    : StoreProblem::Unavailable;
  r.message = sqlite3_errmsg(db);
  return r;
}

struct Finalizer {
  sqlite3_stmt* stmt = nullptr;
  ~Finalizer() { sqlite3_finalize(stmt); }
};

}  // namespace

StoreResult HistoryStore::readSpan(std::int64_t fromUtcMs, std::int64_t toUtcMs,
                                   const std::function<void(std::int64_t, bool, std::int32_t)>& each,
                                   SourceRole role) const {
  // A file from before roles holds targets only.
  const char* sql = hasSummaries()
                        ? "SELECT at_ms, CASE WHEN status = 0 THEN rtt_ms END FROM probe INDEXED BY probe_by_time"
                          " WHERE at_ms >= ?1 AND at_ms < ?2 AND source IN (SELECT id FROM source WHERE role = ?3)"
                          " ORDER BY at_ms, id"
                        : "SELECT at_ms, CASE WHEN status = 0 THEN rtt_ms END FROM probe INDEXED BY probe_by_time"
                          " WHERE at_ms >= ?1 AND at_ms < ?2 AND ?3 = 'target' ORDER BY at_ms, id";
  Finalizer select;
  int code = sqlite3_prepare_v2(db_, sql, -1, &select.stmt, nullptr);
  if (code != SQLITE_OK) return failure(db_, code);
  sqlite3_bind_int64(select.stmt, 1, fromUtcMs);
  sqlite3_bind_int64(select.stmt, 2, toUtcMs);
  sqlite3_bind_text(select.stmt, 3, roleName(role), -1, SQLITE_STATIC);
  while ((code = sqlite3_step(select.stmt)) == SQLITE_ROW) {
    const bool received = sqlite3_column_type(select.stmt, 1) != SQLITE_NULL;
    each(sqlite3_column_int64(select.stmt, 0), received, received ? sqlite3_column_int(select.stmt, 1) : 0);
  }
  return code == SQLITE_DONE ? StoreResult{} : failure(db_, code);
}

std::optional<ProbeRecord> HistoryStore::lastRecord() const {
  Query query;
  query.afterId = lastId() - 1;
  std::optional<ProbeRecord> last;
  if (query.afterId < 0) return last;
  read(query, [&](const Row& row) {
    last = row.record;
    return true;
  });
  return last;
}

}  // namespace history
