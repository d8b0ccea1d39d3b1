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

// The value at the nearest rank of values counted per whole microsecond,
// in pages of pageSize (missing pages counted nothing).
double countedPercentile(const std::vector<std::unique_ptr<std::uint64_t[]>>& pages, std::size_t pageSize,
                         std::size_t total, double p) {
  const std::size_t rank = nearestRank(p, total);
  std::size_t seen = 0;
  for (std::size_t page = 0; page < pages.size(); ++page) {
    if (!pages[page]) continue;
    for (std::size_t i = 0; i < pageSize; ++i) {
      seen += pages[page][i];
      if (seen >= rank) return static_cast<double>(page * pageSize + i);
    }
  }
  return 0;
}

// A time in milliseconds as whole microseconds, when it is one (0.046 is
// 46 us even though 0.046 * 1000 is not exactly 46 in binary).
std::optional<double> wholeMicroseconds(double ms) {
  const double us = ms * 1000.0;
  const double whole = std::nearbyint(us);
  if (std::fabs(us - whole) > 1e-9 * std::max(1.0, std::fabs(us))) return std::nullopt;
  return whole;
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
  const std::optional<double> whole = wholeMicroseconds(sample.roundTripMs);
  const double t = whole.value_or(sample.roundTripMs * 1000.0);
  if (whole && t >= 0 && t <= static_cast<double>(kCountedUpToUs)) {
    countWholeUs(static_cast<std::size_t>(t), 1);
  } else {
    otherTimesUs_.push_back(t);
  }
  if (s_.received == 1) shift_ = t;
  const double shifted = t - shift_;
  shiftedSum_ += shifted;
  shiftedSquares_ += shifted * shifted;
  // As a run's integers give them, so both ways meet.
  const double ms = t / 1000.0;
  if (!s_.minMs || ms < *s_.minMs) s_.minMs = ms;
  if (!s_.maxMs || ms > *s_.maxMs) s_.maxMs = ms;
  // Jitter follows the order the probes were sent in; a lost probe in
  // between simply joins its neighbours, as a lost RTP packet does.
  if (previousReceived_) {
    const double d = std::fabs(t - *previousReceived_);
    jitter_ += (d - jitter_) / 16.0;
    absDiffSum_ += d;
    ++diffs_;
  }
  previousReceived_ = t;
}

void StatisticsAccumulator::countWholeUs(std::size_t us, std::uint64_t count) {
  const std::size_t page = us / kPageUs;
  if (page >= wholeUsPages_.size()) wholeUsPages_.resize(page + 1);
  if (!wholeUsPages_[page]) wholeUsPages_[page] = std::make_unique<std::uint64_t[]>(kPageUs);
  wholeUsPages_[page][us % kPageUs] += count;
}

void StatisticsAccumulator::addRun(const ProbeRun& run) {
  s_.sent += run.sent;
  if (run.received == 0) return;
  const bool firstReplies = s_.received == 0;
  s_.received += run.received;
  const double runMin = static_cast<double>(run.minUs) / 1000.0;
  const double runMax = static_cast<double>(run.maxUs) / 1000.0;
  if (!s_.minMs || runMin < *s_.minMs) s_.minMs = runMin;
  if (!s_.maxMs || runMax > *s_.maxMs) s_.maxMs = runMax;
  if (firstReplies) shift_ = static_cast<double>(run.firstUs);
  // The run's sums moved to the accumulator's origin in exact integers:
  // sum (t - c) = S - n c and sum (t - c)^2 = Q - 2 c S + n c^2, which is
  // what adding the probes one by one gives while the sums stay below
  // 2^53.
  const auto c = static_cast<WideInteger>(shift_);
  const auto n = static_cast<WideInteger>(run.received);
  const WideInteger shiftedSum = run.sumUs - n * c;
  const WideInteger shiftedSquares = run.sumSquaresUs - 2 * c * run.sumUs + n * c * c;
  shiftedSum_ += static_cast<double>(shiftedSum);
  shiftedSquares_ += static_cast<double>(shiftedSquares);
  if (previousReceived_) {
    const double d = std::fabs(static_cast<double>(run.firstUs) - *previousReceived_);
    jitter_ += (d - jitter_) / 16.0;
    absDiffSum_ += d;
    ++diffs_;
  }
  absDiffSum_ += static_cast<double>(run.absDiffSumUs);
  diffs_ += run.diffs;
  previousReceived_ = static_cast<double>(run.lastUs);
}

void StatisticsAccumulator::addRoundTripCount(std::int64_t us, std::uint64_t count) {
  if (us >= 0 && us <= static_cast<std::int64_t>(kCountedUpToUs)) {
    countWholeUs(static_cast<std::size_t>(us), count);
  } else {
    otherTimesUs_.insert(otherTimesUs_.end(), count, static_cast<double>(us));
  }
}

void StatisticsAccumulator::recomputeJitter(std::span<const std::int64_t> recentRepliesUs) {
  jitter_ = 0;
  for (std::size_t i = 1; i < recentRepliesUs.size(); ++i) {
    const double d =
        std::fabs(static_cast<double>(recentRepliesUs[i]) - static_cast<double>(recentRepliesUs[i - 1]));
    jitter_ += (d - jitter_) / 16.0;
  }
}

ProbeStatistics StatisticsAccumulator::finish() {
  ProbeStatistics s = s_;
  if (s.sent > 0)
    s.lossPercent = 100.0 * static_cast<double>(s.sent - s.received) / static_cast<double>(s.sent);
  if (s.received == 0) return s;
  const auto n = static_cast<double>(s.received);
  s.avgMs = (shift_ + shiftedSum_ / n) / 1000.0;
  s.stddevMs = std::sqrt(std::max(0.0, (shiftedSquares_ - shiftedSum_ * shiftedSum_ / n) / n)) / 1000.0;
  if (diffs_ > 0) {
    s.jitterMs = jitter_ / 1000.0;
    s.meanAbsoluteDiffMs = absDiffSum_ / static_cast<double>(diffs_) / 1000.0;
  }
  if (otherTimesUs_.empty()) {
    s.p50Ms = countedPercentile(wholeUsPages_, kPageUs, s.received, 50) / 1000.0;
    s.p95Ms = countedPercentile(wholeUsPages_, kPageUs, s.received, 95) / 1000.0;
    return s;
  }
  // Some times are not whole microseconds: all go into one list to select
  // from.
  std::vector<double> times = otherTimesUs_;
  times.reserve(s.received);
  for (std::size_t page = 0; page < wholeUsPages_.size(); ++page) {
    if (!wholeUsPages_[page]) continue;
    for (std::size_t i = 0; i < kPageUs; ++i)
      times.insert(times.end(), wholeUsPages_[page][i], static_cast<double>(page * kPageUs + i));
  }
  s.p50Ms = selectPercentile(times, 50) / 1000.0;
  s.p95Ms = selectPercentile(times, 95) / 1000.0;
  return s;
}

ProbeStatistics computeStatistics(std::span<const ProbeSample> samples) {
  StatisticsAccumulator accumulator;
  for (const ProbeSample& sample : samples) accumulator.add(sample);
  return accumulator.finish();
}

}  // namespace insight
