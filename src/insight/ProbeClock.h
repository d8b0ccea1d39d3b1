// The two clocks a probe's sample is stamped with.
#pragma once

#include "insight/ProbeStatistics.h"

namespace insight {

// A sample stamped now on CLOCK_MONOTONIC and CLOCK_BOOTTIME.
ProbeSample sampleNow(bool received, double roundTripMs);

}  // namespace insight
