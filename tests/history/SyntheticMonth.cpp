/*
 * Builds a seeded, repeatable run of synthetic probe records and writes them into a history store
 * in batches. syntheticMedianMs gives the noise-free round trip for a time of day.
 * writeSyntheticMonth first fixes the window, the lossy day and the outage in the returned
 * SyntheticMonth. It then walks the window every periodMs, drawing loss, noise and spikes from one
 * generator.
 */
#include "SyntheticMonth.h"

#include "history/HistoryStore.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace history_test {

double syntheticMedianMs(std::int64_t utcMs) {
  // The double modulo keeps times before 1970 in range: -1 ms gives 86399999 ms, just under 24 h.
  const double hour = static_cast<double>(((utcMs % kSyntheticDayMs) + kSyntheticDayMs) % kSyntheticDayMs) / 3600000.0;
  // A raised cosine from 17:00 to 24:00.
  if (hour < 17.0) return 25.0;
  const double phase = (hour - 17.0) / 7.0;
  // At phase 0.5 (20:30) the cosine is -1 and the median peaks at 70 ms; at 17:00 and at midnight
  // it is 25 ms, so the curve has no jump.
  return 25.0 + 45.0 * 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * phase));
}

SyntheticMonth writeSyntheticMonth(const std::string& path, std::int64_t endUtcMs, std::int64_t periodMs,
                                   std::string& error, int days, unsigned seed) {
  SyntheticMonth month;
  month.periodMs = periodMs;
  month.toUtcMs = endUtcMs / kSyntheticDayMs * kSyntheticDayMs;
  month.fromUtcMs = month.toUtcMs - days * kSyntheticDayMs;
  // With 30 days the lossy day is day 12 (30 * 2 / 5), and the outage starts on day 20 (30 * 2 /
  // 3) at 14:07 and ends at 14:22.
  month.lossyDayFromUtcMs = month.fromUtcMs + (days * 2 / 5) * kSyntheticDayMs;
  // A weekday afternoon two thirds of the way in, on the period's grid.
  month.outageFromUtcMs = month.fromUtcMs + (days * 2 / 3) * kSyntheticDayMs + 14 * 3600000LL + 7 * 60000LL;
  month.outageToUtcMs = month.outageFromUtcMs + 15 * 60000LL;

  history::StoreResult result;
  auto store = history::HistoryStore::open(path, history::HistoryStore::Mode::ReadWrite, result);
  if (!store) {
    error = result.message;
    return month;
  }
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Spread around the median: most replies within a few ms of it.
  std::normal_distribution<double> noise(0.0, 2.5);
  std::vector<history::ProbeRecord> batch;
  batch.reserve(50000);
  for (std::int64_t t = month.fromUtcMs; t < month.toUtcMs; t += periodMs) {
    const bool lossyDay = t >= month.lossyDayFromUtcMs && t < month.lossyDayFromUtcMs + kSyntheticDayMs;
    const bool outage = t >= month.outageFromUtcMs && t < month.outageToUtcMs;
    const double draw = unit(random);
    const bool lost = outage || draw < (lossyDay ? 0.05 : 0.001);
    history::ProbeRecord r{t, "203.0.113.7", "203.0.113.7", "icmp", 0, std::nullopt};
    if (lost) {
      r.status = 11010;
    } else {
      double rtt = syntheticMedianMs(t) + noise(random);
      if (unit(random) < 0.002) rtt += 400.0;
      r.roundTrip = std::chrono::milliseconds(std::lround(std::max(rtt, 1.0)));
    }
    batch.push_back(std::move(r));
    ++month.probes;
    // Flushing exactly at capacity means the batch never reallocates; a failed append stops the
    // walk, and its message becomes the error below.
    if (batch.size() == batch.capacity()) {
      if (result = store->append(batch); !result) break;
      batch.clear();
    }
  }
  // Writes the remainder of the last batch, which is empty when the probe count is a multiple of
  // the capacity.
  if (result) result = store->append(batch);
  if (!result) error = result.message;
  return month;
}

}  // namespace history_test
