// Where the history graph puts its time labels: round steps (a minute, an
// hour, a day) aligned to the local clock, as many as fit the width.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace app {

struct AxisTick {
  std::int64_t utcMs = 0;
  std::string label;  // "14:05:30", "14:05", or "13 Dec" at a day's start
};

// Ticks inside [fromMs, toMs] with the smallest round step that gives at
// most maxTicks of them. utcOffsetMs is the local time's offset from UTC,
// so steps of an hour or a day fall on the local clock's hours and
// midnights.
std::vector<AxisTick> timeTicks(std::int64_t fromMs, std::int64_t toMs, int maxTicks, std::int64_t utcOffsetMs);

// The step timeTicks chooses, in milliseconds.
std::int64_t tickStepMs(std::int64_t spanMs, int maxTicks);

}  // namespace app
