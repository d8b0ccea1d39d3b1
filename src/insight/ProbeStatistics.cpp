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

// The value at the nearest rank, without sorting everything.
double selectPercentile(std::vector<double>& values, double p) {
  const auto nth = values.begin() + static_cast<std::ptrdiff_t>(nearestRank(p, values.size()) - 1);
  std::nth_element(values.begin(), nth, values.end());
  return *nth;
}

// The value at the nearest rank of values counted per whole millisecond.
double countedPercentile(const std::vector<std::uint64_t>& counts, std::size_t total, double p) {
  const std::size_t rank = nearestRank(p, total);
  std::size_t seen = 0;
  for (std::size_t ms = 0; ms < counts.size(); ++ms) {
    seen += counts[ms];
    if (seen >= rank) return static_cast<double>(ms);
  }
  return static_cast<double>(counts.size() - 1);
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
  const double t = sample.roundTripMs;
  if (t >= 0 && t <= static_cast<double>(kCountedUpToMs) && t == std::floor(t)) {
    const auto ms = static_cast<std::size_t>(t);
    if (ms >= wholeMsCounts_.size()) wholeMsCounts_.resize(std::max(ms + 1, wholeMsCounts_.size() * 2), 0);
    ++wholeMsCounts_[ms];
  } else {
    otherTimes_.push_back(t);
  }
  if (s_.received == 1) shift_ = t;
  const double shifted = t - shift_;
  shiftedSum_ += shifted;
  shiftedSquares_ += shifted * shifted;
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
  if (s.received == 0) return s;
  const auto n = static_cast<double>(s.received);
  s.avgMs = shift_ + shiftedSum_ / n;
  s.stddevMs = std::sqrt(std::max(0.0, (shiftedSquares_ - shiftedSum_ * shiftedSum_ / n) / n));
  if (diffs_ > 0) {
    s.jitterMs = jitter_;
    s.meanAbsoluteDiffMs = absDiffSum_ / static_cast<double>(diffs_);
  }
  if (otherTimes_.empty()) {
    s.p50Ms = countedPercentile(wholeMsCounts_, s.received, 50);
    s.p95Ms = countedPercentile(wholeMsCounts_, s.received, 95);
    return s;
  }
  // Some times are fractional: all go into one list to select from.
  std::vector<double> times = otherTimes_;
  times.reserve(s.received);
  for (std::size_t ms = 0; ms < wholeMsCounts_.size(); ++ms)
    times.insert(times.end(), wholeMsCounts_[ms], static_cast<double>(ms));
  s.p50Ms = selectPercentile(times, 50);
  s.p95Ms = selectPercentile(times, 95);
  return s;
}

ProbeStatistics computeStatistics(std::span<const ProbeSample> samples) {
  StatisticsAccumulator accumulator;
  for (const ProbeSample& sample : samples) accumulator.add(sample);
  return accumulator.finish();
}

}  // namespace insight
