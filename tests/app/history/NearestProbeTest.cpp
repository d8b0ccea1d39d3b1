// The probe the hover line names.
#include "app/history/NearestProbe.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using app::ProbePoint;

TEST(NearestProbe, ClosestInTimeAndTheEarlierOnATie) {
  const std::vector<ProbePoint> probes = {
      {1000, true, 10}, {2000, false, 0}, {2000, true, 21}, {4000, true, 40}, {9000, true, 90}};
  const struct {
    std::int64_t at;
    ProbePoint expected;
  } cases[] = {
      {-5000, {1000, true, 10}},  // before the first
      {1000, {1000, true, 10}},   // exactly on one
      {1499, {1000, true, 10}},
      {1500, {1000, true, 10}},   // halfway: the earlier
      {1501, {2000, false, 0}},   // a loss is named as a loss, of two at one time the first stored
      {2000, {2000, false, 0}},
      {3000, {2000, true, 21}},   // halfway after two at one time: the later of them is nearer in order
      {6500, {4000, true, 40}},
      {6501, {9000, true, 90}},
      {99999, {9000, true, 90}},  // after the last
  };
  for (const auto& c : cases) {
    const auto found = app::nearestProbe(probes, c.at);
    ASSERT_TRUE(found) << c.at;
    EXPECT_EQ(*found, c.expected) << c.at;
  }
}

TEST(NearestProbe, NothingToPointAt) {
  EXPECT_EQ(app::nearestProbe({}, 1000), std::nullopt);
  const std::vector<ProbePoint> one = {{5, false, 0}};
  EXPECT_EQ(app::nearestProbe(one, -1'000'000), one[0]);
}

}  // namespace
