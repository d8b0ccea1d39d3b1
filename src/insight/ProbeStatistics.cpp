#include "insight/ProbeStatistics.h"

#include <algorithm>
#include <cmath>

namespace insight {
namespace {

// Sums of squares of whole milliseconds over millions of probes, moved to
// another origin, outgrow 64 bits before they are rounded to a double.
__extension__ typedef __int128 WideInteger;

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
    countWholeMs(static_cast<std::size_t>(t), 1);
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

void StatisticsAccumulator::countWholeMs(std::size_t ms, std::uint64_t count) {
  if (ms >= wholeMsCounts_.size()) wholeMsCounts_.resize(std::max(ms + 1, wholeMsCounts_.size() * 2), 0);
  wholeMsCounts_[ms] += count;
}

void StatisticsAccumulator::addRun(const ProbeRun& run) {
  s_.sent += run.sent;
  if (run.received == 0) return;
  const bool firstReplies = s_.received == 0;
  s_.received += run.received;
  const auto runMin = static_cast<double>(run.minMs);
  const auto runMax = static_cast<double>(run.maxMs);
  if (!s_.minMs || runMin < *s_.minMs) s_.minMs = runMin;
  if (!s_.maxMs || runMax > *s_.maxMs) s_.maxMs = runMax;
  if (firstReplies) shift_ = static_cast<double>(run.firstMs);
  // The run's sums moved to the accumulator's origin in exact integers:
  // sum (t - c) = S - n c and sum (t - c)^2 = Q - 2 c S + n c^2, which is
  // what adding the probes one by one gives while the sums stay below
  // 2^53.
  const auto c = static_cast<WideInteger>(shift_);
  const auto n = static_cast<WideInteger>(run.received);
  const WideInteger shiftedSum = run.sumMs - n * c;
  const WideInteger shiftedSquares = run.sumSquaresMs - 2 * c * run.sumMs + n * c * c;
  shiftedSum_ += static_cast<double>(shiftedSum);
  shiftedSquares_ += static_cast<double>(shiftedSquares);
  if (previousReceived_) {
    const double d = std::fabs(static_cast<double>(run.firstMs) - *previousReceived_);
    jitter_ += (d - jitter_) / 16.0;
    absDiffSum_ += d;
    ++diffs_;
  }
  absDiffSum_ += static_cast<double>(run.absDiffSumMs);
  diffs_ += run.diffs;
  previousReceived_ = static_cast<double>(run.lastMs);
}

void StatisticsAccumulator::addRoundTripCount(std::int64_t ms, std::uint64_t count) {
  if (ms >= 0 && ms <= static_cast<std::int64_t>(kCountedUpToMs)) {
    countWholeMs(static_cast<std::size_t>(ms), count);
  } else {
    otherTimes_.insert(otherTimes_.end(), count, static_cast<double>(ms));
  }
}

void StatisticsAccumulator::recomputeJitter(std::span<const std::int32_t> recentReplies) {
  jitter_ = 0;
  for (std::size_t i = 1; i < recentReplies.size(); ++i) {
    const double d = std::fabs(static_cast<double>(recentReplies[i]) - static_cast<double>(recentReplies[i - 1]));
    jitter_ += (d - jitter_) / 16.0;
  }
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
