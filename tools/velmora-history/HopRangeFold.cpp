/*
 * Folds stored hop records into one RangePath per target. Each record becomes a sample in the
 * HopWindow of its hop, so a window's figures cover every round in the range. Records for another
 * target, or with a hop below 1, are skipped.
 */
#include "HopRangeFold.h"

#include <algorithm>

namespace history_tool {

std::vector<RangePath> foldHopRounds(const std::vector<history::HopRecord>& records,
                                     const std::optional<std::string>& target) {
  std::vector<RangePath> paths;
  // Every round of the range counts, so a window never drops one.
  const std::size_t everyRound = std::max<std::size_t>(records.size(), 1);
  for (const history::HopRecord& record : records) {
    if (target && record.target != *target) continue;
    if (record.hop < 1) continue;
    auto path = std::find_if(paths.begin(), paths.end(), [&](const RangePath& p) { return p.target == record.target; });
    if (path == paths.end()) {
      path = paths.insert(paths.end(), RangePath{record.target, record.utcMs, {}});
    }
    while (path->hops.size() < static_cast<std::size_t>(record.hop)) path->hops.emplace_back(everyRound);
    insight::ProbeSample sample;
    // The store keeps wall-clock time only, so both clocks carry it.
    sample.monotonicMs = record.utcMs;
    sample.boottimeMs = record.utcMs;
    sample.received = record.roundTrip.has_value();
    // The duration's count divided by 1000 gives milliseconds, so 12345 becomes 12.345 ms.
    if (record.roundTrip) sample.roundTripMs = static_cast<double>(record.roundTrip->count()) / 1000.0;
    path->hops[static_cast<std::size_t>(record.hop - 1)].add(sample, record.address);
  }
  return paths;
}

}  // namespace history_tool
