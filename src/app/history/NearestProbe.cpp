#include "app/history/NearestProbe.h"

#include <algorithm>

namespace app {

std::optional<ProbePoint> nearestProbe(std::span<const ProbePoint> byTime, std::int64_t atMs) {
  if (byTime.empty()) return std::nullopt;
  const auto after = std::lower_bound(byTime.begin(), byTime.end(), atMs,
                                      [](const ProbePoint& p, std::int64_t t) { return p.utcMs < t; });
  if (after == byTime.begin()) return *after;
  const auto before = std::prev(after);
  if (after == byTime.end()) return *before;
  // Of two at the same distance, the earlier: its outcome was known first.
  return atMs - before->utcMs <= after->utcMs - atMs ? *before : *after;
}

}  // namespace app
