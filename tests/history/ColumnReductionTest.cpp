// Probes folded into pixel columns: replies' spread, losses, and where the
// line must break because the program was not probing.
#include "history/ColumnReduction.h"

#include <gtest/gtest.h>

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

}  // namespace
