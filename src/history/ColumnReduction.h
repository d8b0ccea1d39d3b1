// Probes of a time range folded into one column per pixel: the fastest and
// slowest reply, the percentiles between them, how many went out and came
// back, and where the program was not probing. Thirty days draw from as
// many columns as five minutes do.
#pragma once

#include "history/RoundTripHistogram.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace history {

struct GraphColumn {
  std::uint32_t sent = 0;
  std::uint32_t received = 0;
  std::int32_t minMs = 0;  // over the replies; meaningful when received > 0
  std::int32_t maxMs = 0;
  // Nearest-rank percentiles of the replies (meaningful when received > 0):
  // exact from probes, within a few per cent from a store's summaries.
  std::int32_t p10Ms = 0, p25Ms = 0, p50Ms = 0, p75Ms = 0, p90Ms = 0;
  // When the column's first and last probes came (the earliest and latest
  // times, whatever order they were recorded in).
  std::int64_t firstMs = 0;
  std::int64_t lastMs = 0;
  // The column's first probe came more than the gap after the latest one
  // before it: the program was not running or the machine slept.
  bool afterGap = false;
  // The line of round trips comes here from the previous column with
  // replies: no gap lies between them.
  bool joinsPrevious = false;
  std::uint32_t lost() const { return sent - received; }
  double lossShare() const { return sent ? static_cast<double>(lost()) / sent : 0.0; }
};

class ColumnReducer {
 public:
  // Columns of equal width over [fromMs, toMs); probes further apart than
  // gapMs are not joined by the line.
  ColumnReducer(std::int64_t fromMs, std::int64_t toMs, int columns, std::int64_t gapMs);

  // Probes in any order; those before the range only serve to tell whether
  // the first one in it follows a gap.
  void add(std::int64_t utcMs, bool received, std::int32_t rttMs);

  // A summary of the probes from startMs to startMs + widthMs (a store's
  // bucket), counted as probing throughout that time.
  void addBucket(std::int64_t startMs, std::int64_t widthMs, std::uint32_t sent, std::uint32_t received,
                 std::int32_t minMs, std::int32_t maxMs, const RoundTripHistogram& replies);

  // The columns, with afterGap and joinsPrevious worked out by time: the
  // line is drawn left to right, so a wall clock set back does not make it
  // run backwards.
  std::vector<GraphColumn> finish();

  // A percentile of all replies in the range (what the graph's scale
  // follows); empty without replies.
  std::optional<std::int32_t> rangePercentile(double p) const { return all_.percentile(p); }

  // The column a time falls in, or none outside the range.
  std::optional<int> columnOf(std::int64_t utcMs) const;

 private:
  std::int64_t fromMs_;
  std::int64_t toMs_;
  std::int64_t gapMs_;
  std::vector<GraphColumn> columns_;
  std::vector<RoundTripHistogram> replies_;  // per column
  RoundTripHistogram all_;
  std::optional<std::int64_t> latestBeforeRange_;
};

}  // namespace history
