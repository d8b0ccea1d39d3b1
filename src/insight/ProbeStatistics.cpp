#include "insight/ProbeStatistics.h"

#include <algorithm>
#include <cmath>

namespace insight {
namespace {

// ceil(p/100 * n), from 1 to n. The small allowance keeps p95 of 20 values
// at rank 19, not 20, when 0.95 * 20 comes out as 19.000000000000004.
std::size_t nearestRank(double p, std::size_t count) {
  const auto n = static_cast<double>(count);
  const double rank = std::clamp(std::ceil(p / 100.0 * n - 1e-9), 1.0, n);
  return static_cast<std::size_t>(rank);
}

// The value at the nearest rank, without sorting everything: the history
// tool runs this over millions of probes.
double selectPercentile(std::vector<double>& values, double p) {
  const auto nth = values.begin() + static_cast<std::ptrdiff_t>(nearestRank(p, values.size()) - 1);
  std::nth_element(values.begin(), nth, values.end());
  return *nth;
}

}  // namespace

double percentile(std::span<const double> sortedValues, double p) {
  return sortedValues[nearestRank(p, sortedValues.size()) - 1];
}

void StatisticsAccumulator::add(const ProbeSample& sample) {
  const std::int64_t offset = sample.boottimeMs - sample.monotonicMs;
  const std::optional<std::int64_t> previousOffset = previousOffset_;
  previousOffset_ = offset;
  if (!sample.received) {
    if (previousOffset && offset - *previousOffset >= kSuspendGapMs) {
      ++s_.suspendSkipped;
      return;
    }
    ++s_.sent;
    return;
  }
  ++s_.sent;
  ++s_.received;
  times_.push_back(sample.roundTripMs);
  sum_ += sample.roundTripMs;
  if (!s_.minMs || sample.roundTripMs < *s_.minMs) s_.minMs = sample.roundTripMs;
  if (!s_.maxMs || sample.roundTripMs > *s_.maxMs) s_.maxMs = sample.roundTripMs;
  // Jitter follows the order the probes were sent in; a lost probe in
  // between simply joins its neighbours, as a lost RTP packet does.
  if (previousReceived_) {
    const double d = std::fabs(sample.roundTripMs - *previousReceived_);
    jitter_ += (d - jitter_) / 16.0;
    absDiffSum_ += d;
    ++diffs_;
  }
  previousReceived_ = sample.roundTripMs;
}

ProbeStatistics StatisticsAccumulator::finish() {
  ProbeStatistics s = s_;
  if (s.sent > 0)
    s.lossPercent = 100.0 * static_cast<double>(s.sent - s.received) / static_cast<double>(s.sent);
  if (times_.empty()) return s;
  const double mean = sum_ / static_cast<double>(times_.size());
  double squares = 0;
  for (double t : times_) squares += (t - mean) * (t - mean);
  s.avgMs = mean;
  s.stddevMs = std::sqrt(squares / static_cast<double>(times_.size()));
  if (diffs_ > 0) {
    s.jitterMs = jitter_;
    s.meanAbsoluteDiffMs = absDiffSum_ / static_cast<double>(diffs_);
  }
  // Selecting reorders the times, so it comes after everything that needs
  // the order they were sent in.
  s.p50Ms = selectPercentile(times_, 50);
  s.p95Ms = selectPercentile(times_, 95);
  return s;
}

ProbeStatistics computeStatistics(std::span<const ProbeSample> samples) {
  StatisticsAccumulator accumulator;
  for (const ProbeSample& sample : samples) accumulator.add(sample);
  return accumulator.finish();
}

}  // namespace insight
