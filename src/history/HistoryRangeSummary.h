// What the history window shows of one time range, read in one pass over
// the store: the graph's columns and the range's statistics.
#pragma once

#include "history/ColumnReduction.h"
#include "history/HistoryStore.h"
#include "history/OutageFinder.h"
#include "insight/ProbeStatistics.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace history {

struct RangeRequest {
  std::int64_t fromMs = 0;
  std::int64_t toMs = 0;
  int columns = 0;
  std::int64_t gapMs = 0;
};

struct RangeSummary {
  StoreResult result;
  std::vector<GraphColumn> columns;
  // The gateway's probes, when the program recorded any.
  std::vector<GraphColumn> gatewayColumns;
  insight::ProbeStatistics statistics;
  // The gateway's figures over the same range (sent is 0 when it was not
  // probed).
  insight::ProbeStatistics gatewayStatistics;
  // The 99th percentile of the target's and the gateway's replies in the
  // range, whichever is higher (what the graph's scale follows), and the
  // highest reply; empty without replies.
  std::optional<std::int32_t> p99Ms;
  std::optional<std::int32_t> maxMs;
  // The target's outages in the range, oldest first.
  std::vector<Outage> outages;
  // The probe recorded last (its method is the one in use), if any.
  std::optional<ProbeRecord> last;
};

// Columns a minute wide or more come from the store's per-minute summaries
// (a month draws as fast as an hour); narrower ones from the probes. The
// figures come from the store's statistics, which read summaries where
// they can.
RangeSummary summarizeRange(const HistoryStore& store, const RangeRequest& request);
// The same for one target's probes and figures (the gateway's stay whole);
// none: every target's together, as a program with one target records them.
RangeSummary summarizeRange(const HistoryStore& store, const RangeRequest& request,
                            const std::optional<std::string>& target);

}  // namespace history
