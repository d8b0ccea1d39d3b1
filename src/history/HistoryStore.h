// The history database: one SQLite file of probes, written in batches and
// read by time range. Every statement binds its values; nothing from a
// target name or a command line becomes SQL text.
#pragma once

#include "history/HopRecord.h"
#include "history/ProbeRecord.h"
#include "history/ProbeSummaries.h"
#include "history/RoundTripHistogram.h"
#include "insight/ProbeStatistics.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace history {

class StatementCache;

// Why a step did not happen, sorted into what the caller can do about it.
enum class StoreProblem { None, Locked, Full, ReadOnly, Damaged, Unavailable };
const char* problemName(StoreProblem problem);

struct StoreResult {
  StoreProblem problem = StoreProblem::None;
  std::string message;  // SQLite's words, for the one line on stderr
  // A read of a damaged file that gave what could be read and skipped
  // the rest (problem is Damaged).
  bool partial = false;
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

  // Whether opening the file for writing would first upgrade it from an
  // older layout, summing up its probes again (seconds for a month).
  static bool needsUpgrade(const std::string& path);

  // Renames a damaged file (with its -wal and -shm) to
  // path.damaged-<UTC time>; the new name, or "" when it could not.
  static std::string moveAside(const std::string& path);

  // All records in one transaction: all are stored or none.
  StoreResult append(std::span<const ProbeRecord> records);
  // The hop rounds of a path, in one transaction of their own.
  StoreResult appendHops(std::span<const HopRecord> records);
  // Hop rounds from sinceUtcMs on, in the order they were stored.
  StoreResult readHops(std::int64_t sinceUtcMs, const std::function<bool(const HopRecord&)>& each) const;
  // Deletes the probes (and hop rounds) older than utcMs.
  StoreResult deleteBefore(std::int64_t utcMs);

  struct Row {
    std::int64_t id = 0;
    ProbeRecord record;
  };
  struct Query {
    std::int64_t sinceUtcMs = 0;
    std::optional<std::string> target;
    std::int64_t afterId = 0;  // only rows stored after this one (following)
    SourceRole role = SourceRole::Target;
    // Only probes recorded before this time (a short range of raw probes).
    std::optional<std::int64_t> untilUtcMs;
  };
  // Rows from the first one recorded at or after sinceUtcMs, in the order
  // they were recorded (the order the probes were sent); the callback
  // returns false to stop. In a damaged file the rows that can be read
  // are given and the result is Damaged and partial.
  StoreResult read(const Query& query, const std::function<bool(const Row&)>& each) const;

  // Only what the statistics need, in the same order: no strings are built.
  StoreResult readOutcomes(const Query& query,
                           const std::function<void(std::int64_t utcMs, bool received, std::int64_t rttUs)>& each) const;

  // The statistics of the probes in the range, in the order recorded, with
  // no suspends told apart (the store keeps wall-clock times only). Whole
  // minutes and hours come from the summaries; only the start of the range
  // up to the next full hour and the most recent few thousand replies (for
  // the RFC 3550 jitter) are read probe by probe. A file without summaries
  // (an older one opened read-only), or a range in which the wall clock was
  // set back, is read probe by probe throughout.
  StoreResult statistics(const Query& query, insight::ProbeStatistics& statistics) const;

  // Per time bucket of a range, for drawing a long history: how many probes
  // went out and came back and the fastest and slowest reply.
  struct BucketQuery {
    std::int64_t fromUtcMs = 0;
    std::int64_t toUtcMs = 0;
    // Whole minutes, at least one; buckets start at fromUtcMs's minute, and
    // the minutes at both ends count whole.
    std::int64_t widthMs = 60 * 1000;
    std::optional<std::string> target;
    SourceRole role = SourceRole::Target;
  };
  struct Bucket {
    std::int64_t startUtcMs = 0;
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
    // Whole milliseconds (the microseconds cut off); empty when nothing
    // came back.
    std::optional<std::int32_t> minMs, maxMs;
    // The replies' round trips: in coarse steps from the summaries, exact
    // when read probe by probe; empty from a file without steps.
    RoundTripHistogram replies;
  };
  // Buckets with probes only, oldest first.
  StoreResult readBuckets(const BucketQuery& query, const std::function<bool(const Bucket&)>& each) const;

  // The minutes of [fromUtcMs, toUtcMs) (whole minutes at both ends) with
  // their runs of unanswered probes, per series of the role and then by
  // minute; only for a file with steps (hasSteps()).
  struct MinuteRuns {
    std::int64_t series = 0;
    std::int64_t minute = 0;
    std::uint64_t sent = 0, received = 0;
    MinuteLossRuns losses;
  };
  // With a target, that target's series only.
  StoreResult readMinuteRuns(std::int64_t fromUtcMs, std::int64_t toUtcMs, SourceRole role,
                             const std::function<bool(const MinuteRuns&)>& each,
                             const std::optional<std::string>& target = std::nullopt) const;

  // Whether the summaries exist (a file this version wrote or upgraded).
  bool hasSummaries() const { return version_ >= 3; }
  // Whether they keep each minute's round trips in steps as well.
  bool hasSteps() const { return version_ >= 4; }

  std::int64_t lastId() const;

  // The outcomes recorded at or after fromUtcMs and before toUtcMs, in time
  // order, found through the time index: cheap for a short span anywhere in
  // a long history (what lies under the pointer in the history window).
  // With a target, that target's probes only.
  StoreResult readSpan(std::int64_t fromUtcMs, std::int64_t toUtcMs,
                       const std::function<void(std::int64_t utcMs, bool received, std::int64_t rttUs)>& each,
                       SourceRole role = SourceRole::Target,
                       const std::optional<std::string>& target = std::nullopt) const;
  // The targets the role's probes were recorded for, each once, in the
  // order they were first recorded.
  StoreResult targets(SourceRole role, std::vector<std::string>& out) const;
  // The target's probe recorded last, if any.
  std::optional<ProbeRecord> lastRecord() const;
  const std::string& path() const { return path_; }

 private:
  HistoryStore(sqlite3* db, std::string path, int version);
  StoreResult rawStatistics(const Query& query, insight::ProbeStatistics& statistics) const;
  // Returns false (and leaves the accumulator half-filled) when the
  // summaries cannot stand for the probes in order.
  bool summaryStatistics(const Query& query, insight::ProbeStatistics& statistics, StoreResult& result) const;
  struct SourceIds {
    std::int64_t source = 0;
    std::int64_t series = 0;
  };
  std::optional<SourceIds> sourceId(const ProbeRecord& record);
  // The probe's round trip in microseconds as SQL over its columns (with
  // prefix, "p." say): a file older than the microseconds, read as it is,
  // keeps whole milliseconds.
  std::string rttUs(const char* prefix = "") const;
  // What one unit of the minutes' round-trip sums is, in microseconds.
  std::int64_t summaryUnitUs() const;
  std::int64_t firstIdSince(std::int64_t utcMs) const;
  void bindProbeRange(sqlite3_stmt* statement, const Query& query) const;

  sqlite3* db_;
  std::string path_;
  int version_;  // PRAGMA user_version: 3 with roles and summaries, 5 in microseconds
  std::unique_ptr<StatementCache> statements_;
  // Source rows already in the file, by target, address and method.
  std::map<std::string, SourceIds> sources_;
  std::vector<std::pair<std::string, SourceIds>> pendingSources_;
};

}  // namespace history
