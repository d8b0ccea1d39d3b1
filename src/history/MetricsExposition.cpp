#include "history/MetricsExposition.h"

#include "platform/icmp/IpStatus.h"

#include <algorithm>
#include <cstdio>

namespace history {
namespace {

std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

}  // namespace

std::string escapeLabelValue(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

MetricsExposition::MetricsExposition(const ping::LatencyThresholds& t) {
  const double green = t.greenBelow / 1000.0, red = t.redFrom / 1000.0;
  bounds_ = {0.005, 0.01, 0.025, green / 4, green / 2, green, (green + red) / 2, red, 2 * red, 4 * red};
  std::sort(bounds_.begin(), bounds_.end());
  bounds_.erase(std::unique(bounds_.begin(), bounds_.end()), bounds_.end());
}

void MetricsExposition::add(const std::string& target, const insight::ProbeSample& sample, std::uint32_t status,
                            const std::string& method) {
  Target& t = targets_[target];
  t.method = method;
  if (t.bucketCounts.empty()) t.bucketCounts.assign(bounds_.size() + 1, 0);
  t.window.add(sample);
  if (sample.received) {
    ++t.success;
    const double seconds = sample.roundTripMs / 1000.0;
    const auto bucket = static_cast<std::size_t>(std::lower_bound(bounds_.begin(), bounds_.end(), seconds) - bounds_.begin());
    ++t.bucketCounts[bucket];
    ++t.count;
    t.sumSeconds += seconds;
  } else if (status == platform::icmp::IP_REQ_TIMED_OUT) {
    ++t.timeout;
  } else {
    ++t.error;
  }
}

void MetricsExposition::setGateway(const std::string& gateway, std::optional<std::chrono::microseconds> roundTrip,
                                   insight::LagVerdict verdict) {
  gateway_ = Gateway{gateway, roundTrip, verdict};
}

std::string MetricsExposition::render() const {
  std::string out;
  out += "# HELP velmora_probe_rtt_seconds Round-trip time of answered probes.\n";
  out += "# TYPE velmora_probe_rtt_seconds histogram\n";
  for (const auto& [name, t] : targets_) {
    const std::string label = "target=\"" + escapeLabelValue(name) + "\"";
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < bounds_.size(); ++i) {
      cumulative += t.bucketCounts[i];
      out += "velmora_probe_rtt_seconds_bucket{" + label + ",le=\"" + number(bounds_[i]) + "\"} " +
             std::to_string(cumulative) + "\n";
    }
    out += "velmora_probe_rtt_seconds_bucket{" + label + ",le=\"+Inf\"} " + std::to_string(t.count) + "\n";
    out += "velmora_probe_rtt_seconds_sum{" + label + "} " + number(t.sumSeconds) + "\n";
    out += "velmora_probe_rtt_seconds_count{" + label + "} " + std::to_string(t.count) + "\n";
  }
  out += "# HELP velmora_probes_total Probes sent, by result.\n";
  out += "# TYPE velmora_probes_total counter\n";
  for (const auto& [name, t] : targets_) {
    const std::string label = "target=\"" + escapeLabelValue(name) + "\"";
    out += "velmora_probes_total{" + label + ",result=\"success\"} " + std::to_string(t.success) + "\n";
    out += "velmora_probes_total{" + label + ",result=\"timeout\"} " + std::to_string(t.timeout) + "\n";
    out += "velmora_probes_total{" + label + ",result=\"error\"} " + std::to_string(t.error) + "\n";
  }
  out += "# HELP velmora_loss_ratio Share of the last 100 probes without a reply (0 to 1).\n";
  out += "# TYPE velmora_loss_ratio gauge\n";
  for (const auto& [name, t] : targets_) {
    const insight::ProbeStatistics s = t.window.lastProbes();
    out += "velmora_loss_ratio{target=\"" + escapeLabelValue(name) + "\"} " + number(s.lossPercent / 100.0) + "\n";
  }
  out += "# HELP velmora_jitter_seconds RFC 3550 interarrival jitter over the last 100 probes.\n";
  out += "# TYPE velmora_jitter_seconds gauge\n";
  for (const auto& [name, t] : targets_) {
    const insight::ProbeStatistics s = t.window.lastProbes();
    if (s.jitterMs) out += "velmora_jitter_seconds{target=\"" + escapeLabelValue(name) + "\"} " + number(*s.jitterMs / 1000.0) + "\n";
  }
  // A TCP-connect time is not an ICMP round trip; dashboards should be able
  // to tell which one they are looking at.
  out += "# HELP velmora_probe_method_info How the last probe was measured: icmp, or tcp:PORT for a timed connect.\n";
  out += "# TYPE velmora_probe_method_info gauge\n";
  for (const auto& [name, t] : targets_)
    out += "velmora_probe_method_info{target=\"" + escapeLabelValue(name) + "\",method=\"" + escapeLabelValue(t.method) +
           "\"} 1\n";
  if (!gateway_) return out;
  out += "# HELP velmora_gateway_rtt_seconds Round-trip time of the last echo to the default gateway"
         " (NaN when it failed).\n";
  out += "# TYPE velmora_gateway_rtt_seconds gauge\n";
  out += "velmora_gateway_rtt_seconds{gateway=\"" + escapeLabelValue(gateway_->address) + "\"} " +
         (gateway_->roundTrip ? number(static_cast<double>(gateway_->roundTrip->count()) / 1e6) : std::string("NaN")) +
         "\n";
  out += "# HELP velmora_lag_verdict Where a slow or failing target's trouble lies, from the gateway echo"
         " beside it (1 for the current verdict).\n";
  out += "# TYPE velmora_lag_verdict gauge\n";
  for (const insight::LagVerdict v :
       {insight::LagVerdict::None, insight::LagVerdict::LocalNetwork, insight::LagVerdict::BeyondYourNetwork})
    out += std::string("velmora_lag_verdict{verdict=\"") + insight::verdictLabel(v) + "\"} " +
           (v == gateway_->verdict ? "1" : "0") + "\n";
  return out;
}

}  // namespace history
