// Figures over a run of probes in the order they were sent: how many went
// out and came back, the spread of the round-trip times, and how much they
// wobble from one probe to the next. Pure arithmetic, so the window, the
// command-line tool and the metrics endpoint all report the same numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace insight {

// One probe as the statistics see it.
struct ProbeSample {
  // When the outcome was known, on CLOCK_MONOTONIC and on CLOCK_BOOTTIME, in
  // milliseconds. The two clocks run together except while the machine
  // sleeps, when only CLOCK_BOOTTIME advances.
  std::int64_t monotonicMs = 0;
  std::int64_t boottimeMs = 0;
  bool received = false;  // an echo reply with status Success
  // Meaningful only when received. Milliseconds with the microseconds as
  // the fraction (0.046 for 46 us): every figure below is in milliseconds
  // the same way.
  double roundTripMs = 0;
};

// A gap of this much sleep between two probes is a suspend, not the
// network: a lost probe next to it is not counted at all.
inline constexpr std::int64_t kSuspendGapMs = 1000;

struct ProbeStatistics {
  std::size_t sent = 0;          // probes counted (suspend-straddling losses excluded)
  std::size_t received = 0;
  std::size_t suspendSkipped = 0;  // lost probes left out because the machine slept
  double lossPercent = 0;        // 0 when nothing was sent
  // Round-trip figures over the received probes only; empty when none came.
  std::optional<double> minMs, avgMs, maxMs;
  std::optional<double> stddevMs;  // population standard deviation
  std::optional<double> p50Ms, p95Ms;  // nearest rank, see percentile()
  // Over consecutive received probes in the order they were sent; empty
  // with fewer than two received probes.
  std::optional<double> jitterMs;            // RFC 3550 interarrival jitter
  std::optional<double> meanAbsoluteDiffMs;  // mean of |RTT(i) - RTT(i-1)|
};

// A run of consecutive probes with round trips in whole microseconds,
// summed up ahead (the history keeps one per minute), so a long history can
// be counted without reading every probe. Integers, so the sums stay exact.
// Suspends are not told apart in a run: its lost probes all count.
struct ProbeRun {
  std::uint64_t sent = 0;
  std::uint64_t received = 0;
  // Over the received probes; meaningless when none came.
  std::int64_t minUs = 0, maxUs = 0;
  std::int64_t sumUs = 0, sumSquaresUs = 0;
  std::int64_t firstUs = 0, lastUs = 0;      // the first and last reply in order
  std::int64_t absDiffSumUs = 0;             // sum of |RTT(i) - RTT(i-1)| inside the run
  std::uint64_t diffs = 0;                   // received - 1 when any came
};

// Collects samples one at a time, oldest first, so a long history never has
// to be held as samples; finish() gives the same figures as
// computeStatistics over the same run.
class StatisticsAccumulator {
 public:
  void add(const ProbeSample& sample);

  // A summed-up run that follows what was added so far. Its round trips
  // are not counted for the percentiles: addRoundTripCount gives those,
  // perhaps from coarser counts of the same probes.
  void addRun(const ProbeRun& run);
  void addRoundTripCount(std::int64_t us, std::uint64_t count);
  // The RFC 3550 jitter cannot be summed up; it is worked out again from
  // replies (microseconds) given oldest first (the most recent few
  // thousand decide it to well below a double's precision).
  void recomputeJitter(std::span<const std::int64_t> recentRepliesUs);

  ProbeStatistics finish();

 private:
  void countWholeUs(std::size_t us, std::uint64_t count);

  ProbeStatistics s_;
  // Round trips are whole microseconds almost always: those are counted per
  // value (percentiles by walking the counts, no sorting of millions of
  // values) in pages of kPageUs, made only for the times that occur, so a
  // spread from 0.05 to 60 ms costs some 500 KB and a month of replies no
  // more. Any other value is kept as it is.
  static constexpr std::size_t kPageUs = 1024;
  static constexpr std::size_t kCountedUpToUs = 600'000'000;
  std::vector<std::unique_ptr<std::uint64_t[]>> wholeUsPages_;
  std::vector<double> otherTimesUs_;
  // Sums of the times (in microseconds, so the runs' integer sums and the
  // probes added one by one meet exactly) and their squares, taken from
  // the first time so they stay small and exact enough; the spread needs
  // no second pass.
  double shift_ = 0;
  double shiftedSum_ = 0;
  double shiftedSquares_ = 0;
  double jitter_ = 0;
  double absDiffSum_ = 0;
  std::size_t diffs_ = 0;
  std::optional<double> previousReceived_;
  std::optional<std::int64_t> previousOffset_;
};

// The statistics of samples given oldest first. A lost probe whose
// CLOCK_BOOTTIME - CLOCK_MONOTONIC offset grew by kSuspendGapMs or more
// since the probe before it slept through its wait (or through the pause
// before it was sent, when the network is not back yet) and is not counted
// as sent or lost. The first sample has nothing to compare with and counts.
ProbeStatistics computeStatistics(std::span<const ProbeSample> samples);

// Nearest-rank percentile: the smallest value with at least p per cent of
// the values at or below it, i.e. sorted[ceil(p/100 * n) - 1] (p in (0,
// 100]). Never interpolates, so the figure is always a time that was
// measured. values must be sorted ascending and not empty.
double percentile(std::span<const double> sortedValues, double p);

}  // namespace insight
