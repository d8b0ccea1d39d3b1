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

// Each row goes to each as its time, whether a reply came and its round trip in microseconds.
// SQLite errors come back as a StoreResult through failure().
StoreResult HistoryStore::readSpan(std::int64_t fromUtcMs, std::int64_t toUtcMs,
                                   const std::function<void(std::int64_t, bool, std::int64_t)>& each,
                                   SourceRole role, const std::optional<std::string>& target) const {
  // A file from before roles (version 1) holds targets only.
  const bool haveRoles = version_ >= 2;
  // Only the round-trip expression from rttUs() is spliced into the SQL; times, role and target
  // are bound as ?1 to ?4. When ?4 is NULL every target matches. In a version 1 file, ?3 =
  // 'target' makes a gateway query yield no rows. Sorting by id after at_ms keeps probes of the
  // same millisecond in the order they were stored.
  const std::string sql =
      "SELECT at_ms, CASE WHEN status = 0 THEN " + rttUs() + " END FROM probe INDEXED BY probe_by_time" +
      (haveRoles ? " WHERE at_ms >= ?1 AND at_ms < ?2 AND source IN (SELECT id FROM source WHERE role = ?3"
                   " AND (?4 IS NULL OR target = ?4)) ORDER BY at_ms, id"
                 : " WHERE at_ms >= ?1 AND at_ms < ?2 AND ?3 = 'target' AND source IN (SELECT id FROM source"
                   " WHERE ?4 IS NULL OR target = ?4) ORDER BY at_ms, id");
  // The statement is finalized on every return path, including the early failure returns.
  Finalizer select;
  int code = sqlite3_prepare_v2(db_, sql.c_str(), -1, &select.stmt, nullptr);
  if (code != SQLITE_OK) return failure(db_, code);
  sqlite3_bind_int64(select.stmt, 1, fromUtcMs);
  sqlite3_bind_int64(select.stmt, 2, toUtcMs);
  sqlite3_bind_text(select.stmt, 3, roleName(role), -1, SQLITE_STATIC);
  // SQLITE_STATIC is enough because target outlives the statement, which is finalized before this
  // function returns.
  if (target)
    sqlite3_bind_text(select.stmt, 4, target->data(), static_cast<int>(target->size()), SQLITE_STATIC);
  else
    sqlite3_bind_null(select.stmt, 4);
  while ((code = sqlite3_step(select.stmt)) == SQLITE_ROW) {
    // The CASE has no ELSE, so any nonzero status gives NULL here; such probes are passed as not
    // received with a round trip of 0.
    const bool received = sqlite3_column_type(select.stmt, 1) != SQLITE_NULL;
    each(sqlite3_column_int64(select.stmt, 0), received, received ? sqlite3_column_int64(select.stmt, 1) : 0);
  }
  // A step that fails partway, for example on a busy or corrupt page, still returns a failure
  // after the earlier rows were already given to each.
  return code == SQLITE_DONE ? StoreResult{} : failure(db_, code);
}

// Every failure, including an empty probe table, gives nullopt, with no problem reported.
std::optional<ProbeRecord> HistoryStore::lastRecord() const {
  // Walked back by id from the end; NOT INDEXED keeps the planner from
  // taking the time index and sorting the whole file for one row.
  const std::string sql =
      "SELECT p.at_ms, s.target, s.address, s.method, p.status, " + rttUs("p.") +
      (version_ >= 2 ? ", s.role FROM probe p NOT INDEXED JOIN source s ON s.id = p.source"
                       " WHERE s.role = 'target' ORDER BY p.id DESC LIMIT 1"
                     : ", 'target' FROM probe p NOT INDEXED JOIN source s ON s.id = p.source ORDER BY p.id DESC LIMIT 1");
  Finalizer select;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &select.stmt, nullptr) != SQLITE_OK) return std::nullopt;
  if (sqlite3_step(select.stmt) != SQLITE_ROW) return std::nullopt;
  sqlite3_stmt* s = select.stmt;
  // sqlite3_column_text is called before sqlite3_column_bytes so the length counts the UTF-8 text.
  // A NULL column becomes an empty string.
  auto text = [s](int column) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
  };
  ProbeRecord r;
  r.utcMs = sqlite3_column_int64(s, 0);
  r.target = text(1);
  r.address = text(2);
  r.method = text(3);
  r.status = static_cast<std::uint32_t>(sqlite3_column_int64(s, 4));
  if (sqlite3_column_type(s, 5) != SQLITE_NULL) r.roundTrip = std::chrono::microseconds(sqlite3_column_int64(s, 5));
  // Any role other than "gateway" counts as a target; version 1 files select the literal 'target'.
  r.role = text(6) == "gateway" ? SourceRole::Gateway : SourceRole::Target;
  return r;
}

}  // namespace history
