// The history database: one SQLite file of probes, written in batches and
// read by time range. Every statement binds its values; nothing from a
// target name or a command line becomes SQL text.
#pragma once

#include "history/ProbeRecord.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct sqlite3;

namespace history {

// Why a step did not happen, sorted into what the caller can do about it.
enum class StoreProblem { None, Locked, Full, ReadOnly, Damaged, Unavailable };
const char* problemName(StoreProblem problem);

struct StoreResult {
  StoreProblem problem = StoreProblem::None;
  std::string message;  // SQLite's words, for the one line on stderr
  explicit operator bool() const { return problem == StoreProblem::None; }
};

// $XDG_DATA_HOME/velmora/history.sqlite3, ~/.local/share when unset or not
// absolute.
std::string defaultHistoryPath();

class HistoryStore {
 public:
  enum class Mode { ReadWrite, ReadOnly };

  // Opens the database, creating the file, its folder and its tables when
  // writable. A file that is not a database or fails its quick check is
  // moved aside (path.damaged-<UTC time>) and a new one started; the moved
  // name is in movedAside.
  static std::unique_ptr<HistoryStore> open(const std::string& path, Mode mode, StoreResult& result,
                                            std::string* movedAside = nullptr);
  ~HistoryStore();
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;

  // Renames a damaged file (with its -wal and -shm) to
  // path.damaged-<UTC time>; the new name, or "" when it could not.
  static std::string moveAside(const std::string& path);

  // All records in one transaction: all are stored or none.
  StoreResult append(std::span<const ProbeRecord> records);
  // Deletes the probes older than utcMs.
  StoreResult deleteBefore(std::int64_t utcMs);

  struct Row {
    std::int64_t id = 0;
    ProbeRecord record;
  };
  struct Query {
    std::int64_t sinceUtcMs = 0;
    std::optional<std::string> target;
    std::int64_t afterId = 0;  // only rows stored after this one (following)
  };
  // Rows from the first one recorded at or after sinceUtcMs, in the order
  // they were recorded (the order the probes were sent); the callback
  // returns false to stop.
  StoreResult read(const Query& query, const std::function<bool(const Row&)>& each) const;

  // Only what the statistics need, in the same order: no strings are built.
  StoreResult readOutcomes(const Query& query,
                           const std::function<void(std::int64_t utcMs, bool received, std::int32_t rttMs)>& each) const;

  std::int64_t lastId() const;

  // The outcomes recorded at or after fromUtcMs and before toUtcMs, in time
  // order, found through the time index: cheap for a short span anywhere in
  // a long history (what lies under the pointer in the history window).
  StoreResult readSpan(std::int64_t fromUtcMs, std::int64_t toUtcMs,
                       const std::function<void(std::int64_t utcMs, bool received, std::int32_t rttMs)>& each) const;
  // The probe recorded last, if any.
  std::optional<ProbeRecord> lastRecord() const;
  const std::string& path() const { return path_; }

 private:
  HistoryStore(sqlite3* db, std::string path);
  std::optional<std::int64_t> sourceId(const ProbeRecord& record);
  std::int64_t firstIdSince(std::int64_t utcMs) const;

  sqlite3* db_;
  std::string path_;
  // Source rows already in the file, by target, address and method.
  std::map<std::string, std::int64_t> sources_;
  std::vector<std::pair<std::string, std::int64_t>> pendingSources_;
};

}  // namespace history
