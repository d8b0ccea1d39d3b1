#include "history/HistoryRangeSummary.h"

namespace history {

RangeSummary summarizeRange(const HistoryStore& store, const RangeRequest& request) {
  RangeSummary summary;
  ColumnReducer reducer(request.fromMs, request.toMs, request.columns, request.gapMs);
  insight::StatisticsAccumulator accumulator;
  HistoryStore::Query query;
  query.sinceUtcMs = request.fromMs;
  // The store keeps wall-clock times only; both clocks of a sample get the
  // same time, as in velmora-history's figures, so the two agree.
  summary.result = store.readOutcomes(query, [&](std::int64_t utcMs, bool received, std::int32_t rtt) {
    if (utcMs >= request.toMs) return;
    reducer.add(utcMs, received, rtt);
    accumulator.add({utcMs, utcMs, received, static_cast<double>(rtt)});
  });
  summary.columns = reducer.finish();
  summary.statistics = accumulator.finish();
  summary.last = store.lastRecord();
  return summary;
}

}  // namespace history
