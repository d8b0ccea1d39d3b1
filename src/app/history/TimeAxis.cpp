#include "app/history/TimeAxis.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace app {
namespace {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

// Steps a reader counts in without effort; 3 and 6 hours divide a day.
constexpr std::array<std::int64_t, 21> kSteps = {
    kSecond,     2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond, kMinute,
    2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute, kHour,       2 * kHour,
    3 * kHour,   6 * kHour,   12 * kHour,  kDay,         2 * kDay,     7 * kDay,     14 * kDay};

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::string labelOf(std::int64_t localMs, std::int64_t step) {
  const std::time_t seconds = static_cast<std::time_t>(floorDiv(localMs, 1000));
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[32];
  // A tick at midnight names the day: over hours and days, the date is what
  // the reader needs to place the rest.
  if (step >= kDay || (tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0))
    std::snprintf(text, sizeof text, "%d %s", tm.tm_mday, kMonths[tm.tm_mon]);
  else if (step < kMinute)
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  else
    std::snprintf(text, sizeof text, "%02d:%02d", tm.tm_hour, tm.tm_min);
  return text;
}

}  // namespace

std::int64_t tickStepMs(std::int64_t spanMs, int maxTicks) {
  if (maxTicks < 1) maxTicks = 1;
  for (std::int64_t step : kSteps)
    if (spanMs / step <= maxTicks) return step;
  // Longer than the table reaches: whole multiples of two weeks.
  const std::int64_t last = kSteps.back();
  return (spanMs / maxTicks + last - 1) / last * last;
}

std::vector<AxisTick> timeTicks(std::int64_t fromMs, std::int64_t toMs, int maxTicks, std::int64_t utcOffsetMs) {
  std::vector<AxisTick> ticks;
  if (toMs <= fromMs) return ticks;
  const std::int64_t step = tickStepMs(toMs - fromMs, maxTicks);
  // Aligned in local time: the first multiple of the step at or after the
  // range's start.
  const std::int64_t localFrom = fromMs + utcOffsetMs;
  std::int64_t local = floorDiv(localFrom, step) * step;
  if (local < localFrom) local += step;
  for (; local - utcOffsetMs <= toMs; local += step) ticks.push_back({local - utcOffsetMs, labelOf(local, step)});
  return ticks;
}

}  // namespace app
