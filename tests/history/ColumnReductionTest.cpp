// Probes folded into pixel columns: replies' spread, losses, and where the
// line must break because the program was not probing.
#include "history/ColumnReduction.h"
#include "history/OutageFinder.h"
#include "history/RoundTripHistogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using history::ColumnReducer;
using history::GraphColumn;

struct Probe {
  std::int64_t at;
  bool received;
  std::int32_t rtt;
};

// "2:3/2 5-50 gap join" for every column that saw a probe.
std::string describe(const std::vector<GraphColumn>& columns) {
  std::string out;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const GraphColumn& c = columns[i];
    if (c.sent == 0) {
      EXPECT_FALSE(c.afterGap || c.joinsPrevious) << "empty column " << i;
      continue;
    }
    if (!out.empty()) out += ", ";
    out += std::to_string(i) + ":" + std::to_string(c.sent) + "/" + std::to_string(c.received);
    if (c.received) out += " " + std::to_string(c.minMs) + "-" + std::to_string(c.maxMs);
    if (c.afterGap) out += " gap";
    if (c.joinsPrevious) out += " join";
  }
  return out;
}

TEST(ColumnReduction, FoldsProbesIntoColumnsAndBreaksTheLineAtGaps) {
  // Ten columns of a second each over [0, 10 s); more than 2.5 s between
  // two probes is a gap.
  const struct {
    const char* name;
    std::vector<Probe> probes;
    std::string expected;
  } cases[] = {
      {"one probe a column, joined", {{500, true, 20}, {1500, true, 30}, {2500, false, 0}},
       "0:1/1 20-20, 1:1/1 30-30 join, 2:1/0"},
      {"spread and loss within a column", {{100, true, 5}, {200, true, 50}, {300, false, 0}, {400, true, 7}},
       "0:4/3 5-50"},
      {"a lost first probe leaves min and max to the replies", {{100, false, 0}, {200, true, 9}}, "0:2/1 9-9"},
      {"a long pause breaks the line", {{500, true, 10}, {4500, true, 10}}, "0:1/1 10-10, 4:1/1 10-10 gap"},
      {"a short pause over empty columns keeps it", {{500, true, 10}, {2900, true, 10}},
       "0:1/1 10-10, 2:1/1 10-10 join"},
      {"a gap before a column of losses still breaks the line",
       {{500, true, 10}, {4000, false, 0}, {5000, true, 12}}, "0:1/1 10-10, 4:1/0 gap, 5:1/1 12-12"},
      {"losses without a gap between replies keep the line",
       {{500, true, 10}, {1500, false, 0}, {2500, true, 12}}, "0:1/1 10-10, 1:1/0, 2:1/1 12-12 join"},
      {"probes before the range only tell about gaps", {{-3000, true, 1}, {-100, true, 1}, {100, true, 4}},
       "0:1/1 4-4"},
      {"a probe long before the range marks the first as after a gap", {{-9000, true, 1}, {100, true, 4}},
       "0:1/1 4-4 gap"},
      {"a clock set back is drawn by time, broken where probes lie far apart",
       {{5000, true, 10}, {1000, true, 11}, {1800, true, 12}}, "1:2/2 11-12, 5:1/1 10-10 gap"},
      {"a clock set back by little keeps the line", {{2000, true, 10}, {1000, true, 11}, {1500, true, 12}},
       "1:2/2 11-12, 2:1/1 10-10 join"},
      {"the start is in, the end is out", {{0, true, 3}, {9999, true, 4}, {10000, true, 99}},
       "0:1/1 3-3, 9:1/1 4-4 gap"},
      {"a zero round trip is a reply, not a loss", {{100, true, 0}}, "0:1/1 0-0"},
  };
  for (const auto& c : cases) {
    ColumnReducer reducer(0, 10000, 10, 2500);
    for (const Probe& p : c.probes) reducer.add(p.at, p.received, p.rtt);
    EXPECT_EQ(describe(reducer.finish()), c.expected) << c.name;
  }
}

TEST(ColumnReduction, AGapInsideOneColumnDoesNotBreakTheLineToTheNext) {
  // Ten-second columns: a pause of 8.9 s inside the first column is drawn
  // as that column's bar; the next column follows 1.5 s later.
  ColumnReducer reducer(0, 100000, 10, 2500);
  for (const Probe& p : {Probe{100, true, 10}, Probe{9000, true, 20}, Probe{10500, true, 30}})
    reducer.add(p.at, p.received, p.rtt);
  EXPECT_EQ(describe(reducer.finish()), "0:2/2 10-20, 1:1/1 30-30 join");
}

TEST(ColumnReduction, ColumnOfSpreadsTheRangeEvenlyAndRefusesOutsideTimes) {
  // Thirty days over 1920 columns: the product would overflow 32 bits.
  const std::int64_t month = 30LL * 24 * 3600 * 1000;
  ColumnReducer reducer(1000, 1000 + month, 1920, 1000);
  EXPECT_EQ(reducer.columnOf(1000), 0);
  EXPECT_EQ(reducer.columnOf(1000 + month / 2), 960);
  EXPECT_EQ(reducer.columnOf(1000 + month - 1), 1919);
  EXPECT_EQ(reducer.columnOf(1000 + month), std::nullopt);
  EXPECT_EQ(reducer.columnOf(999), std::nullopt);
  // A range of millennia: the product would overflow even 64 bits.
  const std::int64_t longest = std::numeric_limits<std::int64_t>::max();
  ColumnReducer ages(0, longest, 4, 1000);
  EXPECT_EQ(ages.columnOf(longest / 2 - 1000), 1);
  EXPECT_EQ(ages.columnOf(longest - 1), 3);
  EXPECT_EQ(ages.columnOf(3), 0);
  ColumnReducer none(0, 1000, 0, 100);
  EXPECT_EQ(none.columnOf(10), std::nullopt);
  none.add(10, true, 1);
  EXPECT_TRUE(none.finish().empty());
  // An empty or reversed range still gives its columns without dividing by
  // zero.
  ColumnReducer reversed(500, 400, 4, 100);
  reversed.add(500, true, 1);
  EXPECT_EQ(describe(reversed.finish()), "0:1/1 1-1");
}


// The coarse steps a minute's round trips are kept in: exact up to 31 ms,
// then never more than about 3 % off, each step's value inside its span,
// and steps in the order of the times.
TEST(RoundTripHistogram, StepsAreExactWhereSmallAndCloseEverywhere) {
  using history::RoundTripHistogram;
  for (std::int32_t ms = -5; ms < 32; ++ms)
    EXPECT_EQ(RoundTripHistogram::valueOfStep(RoundTripHistogram::stepOf(ms)), std::max(ms, 0)) << ms;
  std::uint32_t previous = 0;
  for (std::int64_t ms = 32; ms <= 2'000'000; ms += 1 + ms / 97) {
    const std::uint32_t step = RoundTripHistogram::stepOf(ms);
    ASSERT_GE(step, previous) << ms;
    previous = step;
    const double value = RoundTripHistogram::valueOfStep(step);
    EXPECT_LE(std::abs(value - static_cast<double>(ms)) / static_cast<double>(ms), 1.0 / 32) << ms;
    EXPECT_EQ(RoundTripHistogram::stepOf(static_cast<std::int64_t>(value)), step) << ms;
  }
}

TEST(RoundTripHistogram, StepsSurviveTheFileAndDamagedBytesAreRefused) {
  using history::RoundTripHistogram;
  const std::vector<std::pair<std::uint32_t, std::uint64_t>> steps = {{0, 1}, {5, 300}, {31, 1}, {200, 70000}, {271, 2}};
  std::vector<std::pair<std::uint32_t, std::uint64_t>> back;
  const std::string bytes = RoundTripHistogram::encodeSteps(steps);
  ASSERT_TRUE(RoundTripHistogram::decodeSteps(bytes.data(), bytes.size(), back));
  EXPECT_EQ(back, steps);
  ASSERT_TRUE(RoundTripHistogram::decodeSteps(nullptr, 0, back));
  EXPECT_TRUE(back.empty());
  const struct {
    const char* name;
    std::string bytes;
  } damaged[] = {
      {"cut inside a number", bytes.substr(0, bytes.size() - 1) + "\x80"},
      {"a count missing", std::string("\x05", 1)},
      {"the same step twice", std::string("\x05\x01\x00\x01", 4)},
      {"a step beyond any time", std::string("\xff\xff\x7f\x01", 4)},
  };
  for (const auto& d : damaged) {
    EXPECT_FALSE(RoundTripHistogram::decodeSteps(d.bytes.data(), d.bytes.size(), back)) << d.name;
    EXPECT_TRUE(back.empty()) << d.name;
  }
}

TEST(RoundTripHistogram, PercentilesAreNearestRankOverMergedCounts) {
  history::RoundTripHistogram a, b;
  EXPECT_EQ(a.percentile(50), std::nullopt);
  for (int ms : {10, 20, 30, 40}) a.add(ms);
  b.add(20, 3);
  b.add(1000);
  a.merge(b);
  EXPECT_EQ(a.total(), 8u);
  // 10 20 20 20 20 30 40 1000
  EXPECT_EQ(a.percentile(10), 10);
  EXPECT_EQ(a.percentile(50), 20);
  EXPECT_EQ(a.percentile(75), 30);
  EXPECT_EQ(a.percentile(90), 1000);
  EXPECT_EQ(a.percentile(100), 1000);
}

TEST(ColumnReduction, AColumnsPercentilesAreItsOwnRepliesSpread) {
  ColumnReducer reducer(0, 2000, 2, 5000);
  // Column 0: replies 1..100 ms and a lost probe; column 1: one reply.
  for (int ms = 100; ms >= 1; --ms) reducer.add(ms * 9, true, ms);
  reducer.add(950, false, 0);
  reducer.add(1500, true, 7);
  EXPECT_EQ(reducer.rangePercentile(99), 99);
  const std::vector<GraphColumn> c = reducer.finish();
  EXPECT_EQ((std::vector<std::int32_t>{c[0].p10Ms, c[0].p25Ms, c[0].p50Ms, c[0].p75Ms, c[0].p90Ms}),
            (std::vector<std::int32_t>{10, 25, 50, 75, 90}));
  EXPECT_EQ((std::vector<std::int32_t>{c[1].p10Ms, c[1].p50Ms, c[1].p90Ms}), (std::vector<std::int32_t>{7, 7, 7}));
  EXPECT_DOUBLE_EQ(c[0].lossShare(), 1.0 / 101);
}

// Outages: three or more probes in a row without a reply, ended by the
// next reply, or by the program stopping (a gap), or still going on.
TEST(OutageScanner, RunsOfUnansweredProbes) {
  using history::Outage;
  const struct {
    const char* name;
    std::vector<Probe> probes;  // one a second unless said
    std::vector<Outage> expected;
  } cases[] = {
      {"two lost are not an outage", {{0, true, 1}, {1000, false, 0}, {2000, false, 0}, {3000, true, 1}}, {}},
      {"three lost, ended by a reply",
       {{0, true, 1}, {1000, false, 0}, {2000, false, 0}, {3000, false, 0}, {4000, true, 1}},
       {{1000, 4000, 3, true}}},
      {"from the first probe, still going on",
       {{0, false, 0}, {1000, false, 0}, {2000, false, 0}, {3000, false, 0}},
       {{0, 3000, 4, false}}},
      {"the program stopped in between: two runs too short",
       {{0, false, 0}, {1000, false, 0}, {60000, false, 0}, {61000, false, 0}, {62000, true, 3}},
       {}},
      {"the program stopped after one",
       {{0, false, 0}, {1000, false, 0}, {2000, false, 0}, {90000, true, 3}},
       {{0, 2000, 3, false}}},
      {"two outages", {{0, false, 0}, {1, false, 0}, {2, false, 0}, {3, true, 1}, {4, false, 0}, {5, false, 0},
                       {6, false, 0}, {7, false, 0}, {8, true, 1}},
       {{0, 3, 3, true}, {4, 8, 4, true}}},
  };
  for (const auto& c : cases) {
    history::OutageScanner scanner(5000, history::kOutageProbes);
    for (const Probe& p : c.probes) scanner.add(p.at, p.received);
    EXPECT_EQ(scanner.finish(), c.expected) << c.name;
  }
}

}  // namespace
