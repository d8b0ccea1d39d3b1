// The probe under the pointer in the history graph.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace app {

struct ProbePoint {
  std::int64_t utcMs = 0;
  bool received = false;
  std::int32_t rttMs = 0;
  bool operator==(const ProbePoint&) const = default;
};

// The probe closest in time to atMs among probes sorted by time; of two
// equally close, the earlier.
std::optional<ProbePoint> nearestProbe(std::span<const ProbePoint> byTime, std::int64_t atMs);

}  // namespace app
