/*
 * Builds a RangeSummary from several store reads: graph columns for the target and then the
 * gateway, then outages, then statistics for each. Each step runs only while every earlier one
 * succeeded. readColumns picks per-minute buckets or single probes by column width, and folds the
 * highest p99 and highest reply into the shared summary.
 */
#include "history/HistoryRangeSummary.h"

#include <algorithm>

namespace history {
namespace {

constexpr std::int64_t kMinuteMs = 60 * 1000;

StoreResult readColumns(const HistoryStore& store, const RangeRequest& request,
                        const std::optional<std::string>& target, SourceRole role, std::vector<GraphColumn>& columns,
                        RangeSummary& summary) {
  ColumnReducer reducer(request.fromMs, request.toMs, request.columns, request.gapMs);
  // For example, 5 minutes over 300 columns gives 1000 ms, so probes are read one by one. 30 days
  // over 720 columns gives 3600000 ms, so the summaries are used when the store has them.
  const std::int64_t columnMs = (request.toMs - request.fromMs) / std::max(request.columns, 1);
  StoreResult result;
  if (store.hasSummaries() && columnMs >= kMinuteMs) {
    HistoryStore::BucketQuery query;
    query.fromUtcMs = request.fromMs;
    query.toUtcMs = request.toMs;
    // Whole minutes no wider than a column, so no column is skipped.
    query.widthMs = columnMs / kMinuteMs * kMinuteMs;
    query.role = role;
    if (role == SourceRole::Target) query.target = target;
    result = store.readBuckets(query, [&](const HistoryStore::Bucket& b) {
      reducer.addBucket(b.startUtcMs, query.widthMs, static_cast<std::uint32_t>(b.sent),
                        static_cast<std::uint32_t>(b.received), b.minMs.value_or(0), b.maxMs.value_or(0), b.replies);
      return true;
    });
  } else {
    HistoryStore::Query query;
    query.sinceUtcMs = request.fromMs;
    query.role = role;
    if (role == SourceRole::Target) query.target = target;
    // The columns are drawn in whole milliseconds, cut off as the caption's.
    result = store.readOutcomes(query, [&](std::int64_t utcMs, bool received, std::int64_t rttUs) {
      // Outcomes are read with no upper bound, so probes at or after toMs are dropped here. The
      // round trip is floored, so 1500 us gives 1 ms.
      if (utcMs < request.toMs) reducer.add(utcMs, received, static_cast<std::int32_t>(floorDiv(rttUs, 1000)));
    });
  }
  // Keeps the larger of two optional values, so the gateway's pass only raises p99Ms and maxMs
  // above what the target's pass left.
  auto higher = [](std::optional<std::int32_t>& kept, std::optional<std::int32_t> value) {
    if (value && (!kept || *value > *kept)) kept = value;
  };
  higher(summary.p99Ms, reducer.rangePercentile(99));
  columns = reducer.finish();
  for (const GraphColumn& c : columns)
    if (c.received) higher(summary.maxMs, c.maxMs);
  return result;
}

}  // namespace

RangeSummary summarizeRange(const HistoryStore& store, const RangeRequest& request) {
  return summarizeRange(store, request, std::nullopt);
}

RangeSummary summarizeRange(const HistoryStore& store, const RangeRequest& request,
                            const std::optional<std::string>& target) {
  RangeSummary summary;
  summary.result = readColumns(store, request, target, SourceRole::Target, summary.columns, summary);
  if (summary.result)
    summary.result = readColumns(store, request, std::nullopt, SourceRole::Gateway, summary.gatewayColumns, summary);
  if (summary.result)
    summary.result = findOutages(store, request.fromMs, request.toMs, request.gapMs, SourceRole::Target, summary.outages,
                                 kOutageProbes, target);
  // Without an end, so whole hours come from the summaries: the range ends
  // now, and what came since is a probe or two.
  HistoryStore::Query query;
  query.sinceUtcMs = request.fromMs;
  query.target = target;
  if (summary.result) summary.result = store.statistics(query, summary.statistics);
  // The gateway's statistics take in every target's gateway probes, so the target filter is
  // dropped.
  query.target.reset();
  query.role = SourceRole::Gateway;
  if (summary.result) summary.result = store.statistics(query, summary.gatewayStatistics);
  // This is read even when an earlier step failed.
  summary.last = store.lastRecord();
  return summary;
}

}  // namespace history
