// A month of probes as a user of a home line sees it, written through the
// history store so the summaries are the program's own: a median of 25 ms
// rising to about 70 ms in the evening (UTC), a +400 ms spike on 0.2 % of
// probes, 0.1 % random loss, one day at 5 % loss and one 15-minute outage.
// Deterministic for a seed.
#pragma once

#include <cstdint>
#include <string>

namespace history_test {

struct SyntheticMonth {
  std::int64_t fromUtcMs = 0;  // the first probe, at midnight UTC
  std::int64_t toUtcMs = 0;    // after the last probe
  std::int64_t periodMs = 0;
  // The day at 5 % loss: [lossyDayFrom, lossyDayFrom + 1 day).
  std::int64_t lossyDayFromUtcMs = 0;
  // The outage: the first probe without a reply and the first reply after.
  std::int64_t outageFromUtcMs = 0;
  std::int64_t outageToUtcMs = 0;
  std::uint64_t probes = 0;
};

inline constexpr std::int64_t kSyntheticDayMs = 24LL * 3600 * 1000;

// The round trip's median at a time of day (UTC): 25 ms, and in the
// evening a rise to 70 ms peaking at 20:30.
double syntheticMedianMs(std::int64_t utcMs);

// Writes days of probes every periodMs ending before endUtcMs (rounded down
// to midnight UTC) into a new history file at path. Empty error when done.
SyntheticMonth writeSyntheticMonth(const std::string& path, std::int64_t endUtcMs, std::int64_t periodMs,
                                   std::string& error, int days = 30, unsigned seed = 31);

}  // namespace history_test
