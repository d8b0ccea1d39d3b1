/*
 * Stamps a probe sample with the current time on both clocks; their offset later shows a suspend.
 */
#include "insight/ProbeClock.h"

#include <time.h>

namespace insight {
namespace {

std::int64_t clockMs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  // Whole milliseconds, truncated: 2 s and 999999999 ns give 2999.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

ProbeSample sampleNow(bool received, double roundTripMs) {
  ProbeSample sample;
  sample.monotonicMs = clockMs(CLOCK_MONOTONIC);
  sample.boottimeMs = clockMs(CLOCK_BOOTTIME);
  sample.received = received;
  sample.roundTripMs = received ? roundTripMs : 0;
  return sample;
}

}  // namespace insight
