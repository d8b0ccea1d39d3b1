#include "history/OutageFinder.h"

#include "history/ProbeSummaries.h"

#include <algorithm>

namespace history {

void OutageScanner::close(std::int64_t endMs, bool answered) {
  if (run_.lost >= minimumLost_) {
    run_.endUtcMs = endMs;
    run_.answered = answered;
    outages_.push_back(run_);
  }
  run_ = {};
}

void OutageScanner::add(std::int64_t utcMs, bool received) {
  if (havePrevious_ && utcMs - previousMs_ > gapMs_ && run_.lost > 0) close(previousMs_, false);
  havePrevious_ = true;
  previousMs_ = utcMs;
  if (received) {
    if (run_.lost > 0) close(utcMs, true);
    return;
  }
  if (run_.lost == 0) run_.startUtcMs = utcMs;
  ++run_.lost;
}

std::vector<Outage> OutageScanner::finish() {
  if (run_.lost > 0) close(previousMs_, false);
  return std::move(outages_);
}

StoreResult findOutages(const HistoryStore& store, std::int64_t fromUtcMs, std::int64_t toUtcMs, std::int64_t gapMs,
                        SourceRole role, std::vector<Outage>& outages, std::uint64_t minimumLost) {
  outages.clear();
  if (toUtcMs <= fromUtcMs) return {};
  // The spans worth reading probe by probe, as [from, to).
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  if (!store.hasSummaries()) {
    spans.emplace_back(fromUtcMs, toUtcMs);
  } else {
    // Runs of minutes next to each other that each lost probes; one that
    // lost too few in all cannot hold an outage. Each is read with the
    // minute after it, where the reply that ends it comes.
    HistoryStore::BucketQuery query;
    query.fromUtcMs = fromUtcMs;
    query.toUtcMs = toUtcMs;
    query.widthMs = kMinuteMs;
    query.role = role;
    std::int64_t runFirst = 0, runLast = 0;
    std::uint64_t runLost = 0;
    auto endRun = [&] {
      if (runLost >= minimumLost)
        spans.emplace_back(std::max(runFirst, fromUtcMs), std::min(runLast + 2 * kMinuteMs, toUtcMs));
      runLost = 0;
    };
    const StoreResult result = store.readBuckets(query, [&](const HistoryStore::Bucket& b) {
      const std::uint64_t lost = b.sent - b.received;
      if (lost == 0) {
        endRun();
        return true;
      }
      if (runLost > 0 && b.startUtcMs != runLast + kMinuteMs) endRun();
      if (runLost == 0) runFirst = b.startUtcMs;
      runLast = b.startUtcMs;
      runLost += lost;
      return true;
    });
    if (!result) return result;
    endRun();
  }
  for (const auto& [from, to] : spans) {
    OutageScanner scanner(gapMs, minimumLost);
    const StoreResult result =
        store.readSpan(from, to, [&](std::int64_t t, bool received, std::int32_t) { scanner.add(t, received); }, role);
    if (!result) return result;
    for (const Outage& o : scanner.finish()) outages.push_back(o);
  }
  return {};
}

}  // namespace history
