// The statistics against figures worked out by hand for small runs of
// probes: losses, suspends, order-dependent jitter and the percentiles.
#include "insight/ProbeStatistics.h"
#include "insight/ProbeWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using insight::ProbeSample;
using insight::ProbeStatistics;

constexpr double kLost = -1;

// Probes 5 s apart on both clocks; kLost marks a probe without a reply.
std::vector<ProbeSample> run(const std::vector<double>& rtts) {
  std::vector<ProbeSample> samples;
  std::int64_t t = 1'000'000;
  for (double rtt : rtts) {
    samples.push_back({t, t + 42, rtt != kLost, rtt == kLost ? 0 : rtt});
    t += 5000;
  }
  return samples;
}

struct Expected {
  std::size_t sent, received, suspendSkipped;
  double lossPercent;
  std::optional<double> min, avg, max, stddev, p50, p95, jitter, meanAbsDiff;
};

struct Case {
  const char* name;
  std::vector<ProbeSample> samples;
  Expected expected;
};

void expectNear(const char* what, const std::optional<double>& actual, const std::optional<double>& expected) {
  SCOPED_TRACE(what);
  ASSERT_EQ(actual.has_value(), expected.has_value());
  if (expected) {
    EXPECT_NEAR(*actual, *expected, 1e-9 * std::max(1.0, std::fabs(*expected)));
  }
}

std::vector<ProbeSample> suspendRun() {
  // 10 ms; a loss 5 s later; the machine then sleeps 60 s and the probe
  // after waking is lost (the network is not back); then 12 ms.
  return {{0, 0, true, 10}, {5000, 5000, false, 0}, {10000, 70000, false, 0}, {15000, 75000, true, 12}};
}

std::vector<ProbeSample> sleepDuringReceivedRun() {
  // A suspend next to replies changes nothing: only losses are excused.
  return {{0, 0, true, 10}, {5000, 65000, true, 20}};
}

std::vector<ProbeSample> clockDriftRun() {
  // 999 ms of difference between the clocks is drift or a short stall, not
  // a suspend: the loss counts.
  return {{0, 0, true, 10}, {5000, 5999, false, 0}};
}

std::vector<ProbeSample> firstLostAfterBootRun() {
  // The first sample has no neighbour to compare with, whatever its offset.
  return {{0, 900000, false, 0}, {5000, 905000, true, 7}};
}

const std::vector<Case> kCases = {
    // Diffs in sent order 10, 5, 15: J = 0.625, 0.8984375, 1.77978515625;
    // mean |diff| = 10. Sorted order would give 5, 5, 10 instead.
    // Mean 18.75; squared deviations 76.5625 + 1.5625 + 14.0625 + 126.5625
    // = 218.75, / 4 = 54.6875. p50: rank ceil(2) = 2 -> 15; p95: rank
    // ceil(3.8) = 4 -> 30.
    {"all received", run({10, 20, 15, 30}),
     {4, 4, 0, 0, 10, 18.75, 30, std::sqrt(54.6875), 15, 30, 1.77978515625, 10}},
    // Losses count in loss only; jitter joins 10->30->20: diffs 20, 10,
    // J = 1.25 then 1.25 + 8.75/16 = 1.796875. Deviations -10, 10, 0.
    {"losses between replies", run({10, kLost, 30, kLost, 20}),
     {5, 3, 0, 40, 10, 20, 30, std::sqrt(200.0 / 3.0), 20, 30, 1.796875, 15}},
    {"nothing sent", {}, {0, 0, 0, 0, {}, {}, {}, {}, {}, {}, {}, {}}},
    {"all lost", run({kLost, kLost, kLost}), {3, 0, 0, 100, {}, {}, {}, {}, {}, {}, {}, {}}},
    // One reply: no pair for jitter; the spread is zero.
    {"one reply", run({kLost, 42}), {2, 1, 0, 50, 42, 42, 42, 0, 42, 42, {}, {}}},
    // The loss 60 s of sleep later is left out; the one before it counts.
    {"suspend", suspendRun(), {3, 2, 1, 100.0 / 3.0, 10, 11, 12, 1, 10, 12, 0.125, 2}},
    {"sleep between replies", sleepDuringReceivedRun(), {2, 2, 0, 0, 10, 15, 20, 5, 10, 20, 0.625, 10}},
    {"clock drift is not a suspend", clockDriftRun(), {2, 1, 0, 50, 10, 10, 10, 0, 10, 10, {}, {}}},
    {"first sample lost", firstLostAfterBootRun(), {2, 1, 0, 50, 7, 7, 7, 0, 7, 7, {}, {}}},
    // Times that are not whole milliseconds take the general path: sorted
    // 10.5, 15.25, 20. Deviations -4.75, 4.75, 0; diffs 9.5, 4.75:
    // J = 0.59375, then 0.59375 + 4.15625/16.
    {"fractional times", run({10.5, 20, 15.25}),
     {3, 3, 0, 0, 10.5, 15.25, 20, std::sqrt(45.125 / 3.0), 15.25, 20, 0.853515625, 7.125}},
    // Loopback as ping sees it: 46, 70 and 59 us. Mean 175 / 3 us;
    // squared deviations (37^2 + 35^2 + 2^2) / 9 = 2598 / 9, / 3; diffs 24,
    // 11 us: J = 1.5, then 1.5 + 9.5/16 us; mean |diff| 17.5 us.
    {"replies below a millisecond", run({0.046, 0.070, 0.059}),
     {3, 3, 0, 0, 0.046, 0.175 / 3, 0.070, std::sqrt(2598.0 / 27.0) / 1000, 0.059, 0.070, 0.00209375, 0.0175}},
    // A whole time beyond the counted range mixes with counted ones.
    // Mean 700010 / 4 = 175002.5; squared deviations 275622375006.25 +
    // 30624825000.25 + 30624475002.25 + 30624825000.25 = 367496500009, / 4.
    // Sorted 3, 3, 4, 700000. Diffs 699997, 1, 1: J = 43749.8125,
    // 41015.51171875, 38452.104736328125; mean |diff| 699999 / 3.
    {"whole and beyond the counted range", run({700000, 3, 4, 3}),
     {4, 4, 0, 0, 3, 175002.5, 700000, std::sqrt(91874125002.25), 3, 700000, 38452.104736328125, 233333}},
};

TEST(ProbeStatistics, HandComputedRuns) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ProbeStatistics s = insight::computeStatistics(c.samples);
    const Expected& e = c.expected;
    EXPECT_EQ(s.sent, e.sent);
    EXPECT_EQ(s.received, e.received);
    EXPECT_EQ(s.suspendSkipped, e.suspendSkipped);
    EXPECT_NEAR(s.lossPercent, e.lossPercent, 1e-9);
    expectNear("min", s.minMs, e.min);
    expectNear("avg", s.avgMs, e.avg);
    expectNear("max", s.maxMs, e.max);
    expectNear("stddev", s.stddevMs, e.stddev);
    expectNear("p50", s.p50Ms, e.p50);
    expectNear("p95", s.p95Ms, e.p95);
    expectNear("jitter", s.jitterMs, e.jitter);
    expectNear("mean abs diff", s.meanAbsoluteDiffMs, e.meanAbsDiff);
  }
}

TEST(ProbeStatistics, NearestRankPercentiles) {
  std::vector<double> oneToTwenty;
  for (int i = 1; i <= 20; ++i) oneToTwenty.push_back(i);
  struct P {
    std::vector<double> values;
    double p;
    double expected;
  };
  const std::vector<P> table = {
      {oneToTwenty, 95, 19},  // 0.95 * 20 = 19 exactly: rank 19, not 20
      {oneToTwenty, 50, 10},
      {oneToTwenty, 100, 20},
      {oneToTwenty, 1, 1},
      {{1, 2, 3}, 50, 2},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 95, 10},  // rank ceil(9.5) = 10
      {{7}, 95, 7},
  };
  for (const P& row : table) {
    SCOPED_TRACE(std::to_string(row.values.size()) + " values, p" + std::to_string(row.p));
    EXPECT_EQ(insight::percentile(row.values, row.p), row.expected);
  }
}

TEST(ProbeWindow, LastHundredProbesAndLastFiveMinutes) {
  // 150 probes 10 s apart; the first 60 lost. The last 100 (50..149) hold
  // 10 losses; the last five minutes (probes 119..149, the one exactly 300 s
  // old included) hold none.
  insight::ProbeWindow window;
  for (int i = 0; i < 150; ++i) {
    const std::int64_t t = std::int64_t{i} * 10'000;
    window.add({t, t, i >= 60, i >= 60 ? 20.0 + i % 3 : 0});
  }
  const ProbeStatistics probes = window.lastProbes();
  EXPECT_EQ(probes.sent, 100U);
  EXPECT_EQ(probes.received, 90U);
  EXPECT_NEAR(probes.lossPercent, 10, 1e-9);

  const ProbeStatistics minutes = window.lastMinutes(149 * 10'000);
  EXPECT_EQ(minutes.sent, 31U);
  EXPECT_EQ(minutes.received, 31U);
  // Long after, nothing is recent any more.
  EXPECT_EQ(window.lastMinutes(149 * 10'000 + 300'001).sent, 0U);
}

TEST(ProbeWindow, KeepsOnlyWhatEitherViewNeeds) {
  insight::ProbeWindow window;
  for (int i = 0; i < 1000; ++i) window.add({i * 60'000LL, i * 60'000LL, true, 1});
  EXPECT_EQ(window.size(), insight::ProbeWindow::kRecentCount);
  // At one probe a second the five minutes hold more than a hundred.
  insight::ProbeWindow fast;
  for (int i = 0; i < 1000; ++i) fast.add({i * 1000LL, i * 1000LL, true, 1});
  EXPECT_EQ(fast.size(), 301U);
  EXPECT_EQ(fast.lastMinutes(999'000).sent, 301U);
}

// A run summed up ahead stands for its probes: cutting a sequence into runs
// anywhere gives the figures of adding the probes one by one (the jitter
// worked out again from the replies, as the history does).
TEST(ProbeStatistics, RunsSummedUpAheadGiveTheSameFigures) {
  struct Case {
    const char* name;
    std::vector<double> rtts;  // kLost for a lost probe
    std::vector<std::size_t> cuts;  // where a new run begins
  };
  const std::vector<Case> cases = {
      {"one run", {20, 30, 25}, {}},
      {"run of one reply after another", {20, 30, 25, 90}, {1, 2, 3}},
      {"runs with nothing received between replies", {40, kLost, kLost, 10, 70}, {1, 3}},
      {"first runs lost, shift taken from the first reply", {kLost, kLost, 300, 301, 299}, {1, 2, 4}},
      {"lost at a cut", {5, 8, kLost, 3, kLost}, {2, 3, 4}},
      {"large values whose squares need 64 bits", {600000, 1, 599999, 2}, {2}},
      // Replies below a millisecond, and times between whole milliseconds.
      {"microseconds", {0.046, 0.07, kLost, 0.059, 23.456, 0.001}, {2, 4}},
      {"all lost", {kLost, kLost}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProbeStatistics want = insight::computeStatistics(run(c.rtts));
    insight::StatisticsAccumulator accumulator;
    std::vector<std::int64_t> replies;
    std::size_t begin = 0;
    std::vector<std::size_t> ends = c.cuts;
    ends.push_back(c.rtts.size());
    for (std::size_t end : ends) {
      insight::ProbeRun r;
      for (std::size_t i = begin; i < end; ++i) {
        ++r.sent;
        if (c.rtts[i] == kLost) continue;
        // Runs keep whole microseconds.
        const auto t = static_cast<std::int64_t>(std::llround(c.rtts[i] * 1000));
        replies.push_back(t);
        if (r.received == 0) {
          r.minUs = r.maxUs = r.firstUs = t;
        } else {
          r.minUs = std::min(r.minUs, t);
          r.maxUs = std::max(r.maxUs, t);
          r.absDiffSumUs += std::abs(t - r.lastUs);
          ++r.diffs;
        }
        ++r.received;
        r.sumUs += t;
        r.sumSquaresUs += t * t;
        r.lastUs = t;
        accumulator.addRoundTripCount(t, 1);
      }
      accumulator.addRun(r);
      begin = end;
    }
    accumulator.recomputeJitter(replies);
    const ProbeStatistics got = accumulator.finish();
    EXPECT_EQ(got.sent, want.sent);
    EXPECT_EQ(got.received, want.received);
    EXPECT_EQ(got.lossPercent, want.lossPercent);
    EXPECT_EQ(got.minMs, want.minMs);
    EXPECT_EQ(got.maxMs, want.maxMs);
    EXPECT_EQ(got.avgMs, want.avgMs);
    EXPECT_EQ(got.stddevMs, want.stddevMs);
    EXPECT_EQ(got.p50Ms, want.p50Ms);
    EXPECT_EQ(got.p95Ms, want.p95Ms);
    EXPECT_EQ(got.jitterMs, want.jitterMs);
    EXPECT_EQ(got.meanAbsoluteDiffMs, want.meanAbsoluteDiffMs);
  }
}

}  // namespace
