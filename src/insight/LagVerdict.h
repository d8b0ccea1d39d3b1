// "Where is the lag?": the target's probe set beside one to the default
// gateway. When the target is slow or failing, a gateway that is slow or
// failing too puts the trouble in the local network (Wi-Fi, the router);
// a gateway that answers well puts it beyond, at the provider or the far
// end. When the target is fine there is nothing to explain.
#pragma once

#include "insight/ProbeStatistics.h"

#include <cstdint>
#include <optional>

namespace insight {

enum class Health { Fine, SlowOrFailing, Unknown };
enum class LagVerdict { None, LocalNetwork, BeyondYourNetwork };

// One probe: failed when no reply came (empty), slow from slowFromMs on
// (where the tray turns yellow).
Health probeHealth(std::optional<std::int32_t> roundTripMs, std::int32_t slowFromMs);

// A range of probes: unknown when none was sent, slow or failing when its
// median reply is slow or when kFailingLossPercent or more were lost.
inline constexpr double kFailingLossPercent = 5.0;
Health rangeHealth(const ProbeStatistics& statistics, std::int32_t slowFromMs);

// The gateway's range beside the target's: unknown when the gateway
// answered none of its echoes while the target answered some, since the
// target's replies came through it; otherwise its rangeHealth.
Health gatewayHealth(const ProbeStatistics& gateway, const ProbeStatistics& target, std::int32_t slowFromMs);

LagVerdict classifyLag(Health target, Health gateway);

// "none", "local network", "beyond your network".
const char* verdictText(LagVerdict verdict);
// The same as a metric label value: "none", "local_network", "beyond_your_network".
const char* verdictLabel(LagVerdict verdict);

}  // namespace insight
