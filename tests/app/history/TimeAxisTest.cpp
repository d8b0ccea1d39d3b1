// The history graph's time labels: a round step for every range the window
// offers, aligned to the local clock.
#include "app/history/TimeAxis.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

std::int64_t utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return static_cast<std::int64_t>(timegm(&tm)) * 1000;
}

TEST(TimeAxis, EachRangeGetsARoundStepAlignedToTheLocalClock) {
  const std::int64_t now = utc(2026, 12, 13, 10, 2, 30) + 250;
  const struct {
    const char* name;
    std::int64_t span;
    int maxTicks;
    std::int64_t offset;
    std::int64_t step;
    std::size_t count;
    std::int64_t first;
    const char* firstLabel;
    const char* lastLabel;
  } cases[] = {
      {"30 seconds", 30'000, 8, 0, 5'000, 6, utc(2026, 12, 13, 10, 2, 5), "10:02:05", "10:02:30"},
      {"5 minutes", 5 * kMinute, 8, 0, kMinute, 5, utc(2026, 12, 13, 9, 58), "09:58", "10:02"},
      {"5 minutes, narrow", 5 * kMinute, 2, 0, 2 * kMinute, 3, utc(2026, 12, 13, 9, 58), "09:58", "10:02"},
      {"1 hour", kHour, 8, 0, 10 * kMinute, 6, utc(2026, 12, 13, 9, 10), "09:10", "10:00"},
      {"24 hours", kDay, 8, 0, 3 * kHour, 8, utc(2026, 12, 12, 12), "12:00", "09:00"},
      // Local time an hour ahead: the local midnight is 23:00 UTC and is
      // labelled with its date.
      {"24 hours an hour east", kDay, 8, kHour, 3 * kHour, 8, utc(2026, 12, 12, 11), "12:00", "09:00"},
      {"7 days", 7 * kDay, 8, 0, kDay, 7, utc(2026, 12, 7), "7 Dec", "13 Dec"},
      {"7 days, half an hour west", 7 * kDay, 8, -30 * kMinute, kDay, 7, utc(2026, 12, 7, 0, 30), "7 Dec", "13 Dec"},
      {"30 days", 30 * kDay, 8, 0, 7 * kDay, 4, utc(2026, 11, 19), "19 Nov", "10 Dec"},
      {"30 days, wide", 30 * kDay, 16, 0, 2 * kDay, 15, utc(2026, 11, 15), "15 Nov", "13 Dec"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app::tickStepMs(c.span, c.maxTicks), c.step);
    const auto ticks = app::timeTicks(now - c.span, now, c.maxTicks, c.offset);
    ASSERT_EQ(ticks.size(), c.count);
    EXPECT_EQ(ticks.front().utcMs, c.first);
    EXPECT_EQ(ticks.front().label, c.firstLabel);
    EXPECT_EQ(ticks.back().label, c.lastLabel);
    for (const auto& t : ticks) {
      EXPECT_GE(t.utcMs, now - c.span);
      EXPECT_LE(t.utcMs, now);
      EXPECT_EQ((t.utcMs + c.offset) % c.step, 0) << t.label;
    }
  }
}

TEST(TimeAxis, MidnightInsideAnHourlyAxisNamesTheDay) {
  const auto ticks = app::timeTicks(utc(2026, 12, 12, 22), utc(2026, 12, 13, 2), 4, 0);
  ASSERT_EQ(ticks.size(), 5u);
  EXPECT_EQ(ticks[0].label, "22:00");
  EXPECT_EQ(ticks[2].label, "13 Dec");
  EXPECT_EQ(ticks[3].label, "01:00");
}

TEST(TimeAxis, DegenerateRangesAndWidths) {
  const std::int64_t t = utc(2026, 12, 13);
  EXPECT_TRUE(app::timeTicks(t, t, 8, 0).empty());
  EXPECT_TRUE(app::timeTicks(t, t - 1000, 8, 0).empty());
  // No room for a label still gives one, never a division by zero.
  EXPECT_EQ(app::tickStepMs(kHour, 0), kHour);
  EXPECT_EQ(app::timeTicks(t - kHour, t, 0, 0).size(), 2u);
  // Beyond the table: whole multiples of two weeks.
  EXPECT_EQ(app::tickStepMs(1000 * kDay, 4), 252 * kDay);
  // Before 1970 the alignment still rounds down, not toward zero.
  const auto early = app::timeTicks(-90 * kMinute, -20 * kMinute, 1, 0);
  ASSERT_EQ(early.size(), 1u);
  EXPECT_EQ(early[0].utcMs, -kHour);
  EXPECT_EQ(early[0].label, "23:00");
}

}  // namespace
