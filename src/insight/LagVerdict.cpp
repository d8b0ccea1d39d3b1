/*
 * Grades single probes and probe ranges as Fine, SlowOrFailing or Unknown against a slow
 * threshold. It then combines the target's and gateway's grades into a verdict on where the lag
 * lies, with text and metric-label forms of that verdict.
 */
#include "insight/LagVerdict.h"

namespace insight {

Health probeHealth(std::optional<std::int32_t> roundTripMs, std::int32_t slowFromMs) {
  if (!roundTripMs) return Health::SlowOrFailing;
  // A reply of exactly slowFromMs already counts as slow.
  return *roundTripMs >= slowFromMs ? Health::SlowOrFailing : Health::Fine;
}

Health rangeHealth(const ProbeStatistics& statistics, std::int32_t slowFromMs) {
  if (statistics.sent == 0) return Health::Unknown;
  // Loss is checked before the median, and a range with sends but no median fails. For example, 1
  // lost of 20 is 5.0 percent and fails even with a fast median.
  if (statistics.lossPercent >= kFailingLossPercent || !statistics.p50Ms) return Health::SlowOrFailing;
  return *statistics.p50Ms >= slowFromMs ? Health::SlowOrFailing : Health::Fine;
}

Health gatewayHealth(const ProbeStatistics& gateway, const ProbeStatistics& target, std::int32_t slowFromMs) {
  // Replies of the target passed through the gateway: one that answers no
  // echo at all ignores them (many home routers do), it is not failing.
  if (gateway.sent > 0 && gateway.received == 0 && target.received > 0) return Health::Unknown;
  return rangeHealth(gateway, slowFromMs);
}

LagVerdict classifyLag(Health target, Health gateway) {
  // Only a slow or failing target is explained. An Unknown gateway gives None rather than a guess.
  if (target != Health::SlowOrFailing) return LagVerdict::None;
  switch (gateway) {
    case Health::SlowOrFailing: return LagVerdict::LocalNetwork;
    case Health::Fine: return LagVerdict::BeyondYourNetwork;
    case Health::Unknown: return LagVerdict::None;
  }
  // Reached only for a Health value outside the three named ones.
  return LagVerdict::None;
}

const char* verdictText(LagVerdict verdict) {
  switch (verdict) {
    case LagVerdict::LocalNetwork: return "local network";
    case LagVerdict::BeyondYourNetwork: return "beyond your network";
    case LagVerdict::None: break;
  }
  // Unnamed verdict values fall through to "none" as well.
  return "none";
}

const char* verdictLabel(LagVerdict verdict) {
  switch (verdict) {
    case LagVerdict::LocalNetwork: return "local_network";
    case LagVerdict::BeyondYourNetwork: return "beyond_your_network";
    case LagVerdict::None: break;
  }
  return "none";
}

}  // namespace insight
