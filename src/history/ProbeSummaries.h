// The summaries the history keeps beside its probes, so that a month of
// probes can be counted without reading each one: per series (a target, or
// the gateway, whatever address it resolved to) and minute the counts,
// round-trip sums and the ends of the run (for the differences of successive
// replies, in microseconds) and how the round trips were spread in coarse
// steps (a graph column's percentiles), and per series and hour how many
// replies took each whole number of milliseconds (percentiles to the
// millisecond). They are written in the same
// transaction as the probes they sum up.
#pragma once

#include "insight/ProbeStatistics.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

struct sqlite3;

namespace history {

inline constexpr std::int64_t kMinuteMs = 60 * 1000;
inline constexpr std::int64_t kHourMs = 60 * kMinuteMs;

// Rounds towards minus infinity, so times before 1970 still fall into the
// minute they belong to.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Runs of unanswered probes inside a minute, so outages can be found in a
// month from its minutes alone: the lost probes before the first reply
// (all of them when none came), those after the last reply, and the runs
// of kRunProbes or more between replies (start, the reply that ended it,
// how many).
struct MinuteLossRuns {
  static constexpr std::uint64_t kRunProbes = 3;
  std::uint64_t leadLost = 0;
  std::int64_t leadStartMs = 0;
  std::int64_t firstReplyMs = 0;  // meaningful once a reply came
  std::uint64_t trailLost = 0;
  std::int64_t trailStartMs = 0;
  std::int64_t lastProbeMs = 0;
  struct Run {
    std::int64_t startMs = 0, endMs = 0;
    std::uint64_t lost = 0;
  };
  std::vector<Run> inner;
  void add(std::int64_t utcMs, bool received, bool repliedBefore);
  // The inner runs as the file keeps them, and back (false when damaged).
  std::string encodeInner() const;
  bool decodeInner(const void* bytes, std::size_t size);
};

// The probes of one series in one minute, in the order recorded.
struct MinuteSummary {
  std::int64_t firstId = 0, lastId = 0;
  insight::ProbeRun run;
  // Replies per RoundTripHistogram step, smallest step first.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> steps;
  MinuteLossRuns losses;
  void add(std::int64_t id, std::int64_t utcMs, std::optional<std::int64_t> roundTripUs);
};

class StatementCache;

// Summaries being built or updated; written back by save().
class SummaryChanges {
 public:
  explicit SummaryChanges(StatementCache& statements) : statements_(statements) {}

  // The probe with this row id; its minute row is read from the file the
  // first time the minute is touched (continuing a minute a previous batch
  // began). Without minuteToo only its hour's count changes.
  int add(std::int64_t id, std::int64_t series, std::int64_t utcMs, std::optional<std::int64_t> roundTripUs,
          bool minuteToo = true);
  int save() const;
  bool empty() const { return minutes_.empty(); }

 private:
  StatementCache& statements_;
  std::map<std::pair<std::int64_t, std::int64_t>, MinuteSummary> minutes_;  // (series, minute)
  std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, std::uint64_t> roundTrips_;  // (series, hour, ms)
};

// Throws away and rebuilds from the probes the summaries of the minutes and
// hours that overlap [fromUtcMs, toUtcMs): after old probes were deleted,
// and once for all probes of a file from before the summaries.
int rebuildSummaries(sqlite3* db, std::int64_t fromUtcMs, std::int64_t toUtcMs);

}  // namespace history
