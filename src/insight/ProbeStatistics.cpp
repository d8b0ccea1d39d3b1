#include "insight/ProbeStatistics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace insight {

double percentile(std::span<const double> sortedValues, double p) {
  const auto n = static_cast<double>(sortedValues.size());
  // ceil(p/100 * n) is the rank; ranks start at 1. The small allowance keeps
  // p95 of 20 values at rank 19, not 20, when 0.95 * 20 comes out as
  // 19.000000000000004.
  double rank = std::ceil(p / 100.0 * n - 1e-9);
  rank = std::clamp(rank, 1.0, n);
  return sortedValues[static_cast<std::size_t>(rank) - 1];
}

ProbeStatistics computeStatistics(std::span<const ProbeSample> samples) {
  ProbeStatistics s;
  std::vector<double> times;
  times.reserve(samples.size());
  double jitter = 0;
  double absDiffSum = 0;
  std::size_t diffs = 0;
  std::optional<double> previousReceived;

  for (std::size_t i = 0; i < samples.size(); ++i) {
    const ProbeSample& sample = samples[i];
    if (!sample.received) {
      if (i > 0) {
        const std::int64_t offset = sample.boottimeMs - sample.monotonicMs;
        const std::int64_t previousOffset = samples[i - 1].boottimeMs - samples[i - 1].monotonicMs;
        if (offset - previousOffset >= kSuspendGapMs) {
          ++s.suspendSkipped;
          continue;
        }
      }
      ++s.sent;
      continue;
    }
    ++s.sent;
    ++s.received;
    times.push_back(sample.roundTripMs);
    // Jitter follows the order the probes were sent in; a lost probe in
    // between simply joins its neighbours, as a lost RTP packet does.
    if (previousReceived) {
      const double d = std::fabs(sample.roundTripMs - *previousReceived);
      jitter += (d - jitter) / 16.0;
      absDiffSum += d;
      ++diffs;
    }
    previousReceived = sample.roundTripMs;
  }

  if (s.sent > 0)
    s.lossPercent = 100.0 * static_cast<double>(s.sent - s.received) / static_cast<double>(s.sent);
  if (times.empty()) return s;

  double sum = 0;
  for (double t : times) sum += t;
  const double mean = sum / static_cast<double>(times.size());
  double squares = 0;
  for (double t : times) squares += (t - mean) * (t - mean);
  s.avgMs = mean;
  s.stddevMs = std::sqrt(squares / static_cast<double>(times.size()));
  if (diffs > 0) {
    s.jitterMs = jitter;
    s.meanAbsoluteDiffMs = absDiffSum / static_cast<double>(diffs);
  }
  // Sorting comes last, after every figure that depends on the order.
  std::sort(times.begin(), times.end());
  s.minMs = times.front();
  s.maxMs = times.back();
  s.p50Ms = percentile(times, 50);
  s.p95Ms = percentile(times, 95);
  return s;
}

}  // namespace insight
