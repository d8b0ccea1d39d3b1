/*
 * Accumulates, for each target, probe counts, a round-trip histogram and a window of recent
 * samples, along with the latest gateway echo and path hop figures, and writes them all as
 * Prometheus text on each render. add is the only call that creates a target, and it also evicts
 * idle targets and the paths of targets no longer shown. describe, setGateway and setPath only
 * attach data that render and renderPaths print. Bucket bounds are kept in whole microseconds for
 * comparing and printing, with a copy in seconds for callers.
 */
#include "history/MetricsExposition.h"

#include "platform/icmp/IpStatus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace history {
namespace {

// %.9g prints up to nine significant digits and drops trailing zeros, so a ratio of a quarter
// prints "0.25".
std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

}  // namespace

// Integer seconds, then the remainder padded to six digits and stripped of trailing zeros. For
// example, 225000 us gives "0" and "225000", so "0.225". 1200000 gives "1.2", and 3000000 gives
// "3" with no dot.
std::string secondsText(std::int64_t us) {
  std::string text = std::to_string(us / 1000000);
  std::int64_t fraction = us % 1000000;
  if (fraction == 0) return text;
  std::string digits = std::to_string(fraction);
  digits.insert(0, 6 - digits.size(), '0');
  while (digits.back() == '0') digits.pop_back();
  return text + "." + digits;
}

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

MetricsExposition::MetricsExposition(const ping::LatencyThresholds& t, std::vector<std::int64_t> boundsUs) {
  // In whole microseconds, where every bound below is exact: in seconds as
  // doubles, (0.15 + 0.3) / 2 is 0.22499999999999998, printed "0.225", and a
  // reply of 225 ms went into the bucket above the one its bound names.
  const std::int64_t green = std::int64_t{t.greenBelow} * 1000, red = std::int64_t{t.redFrom} * 1000;
  // With greenBelow 100 and redFrom 300, these are 5, 10, 25, 25, 50, 100, 200, 300, 600 and 1200
  // ms. The repeated 25 is removed after the sort.
  boundsUs_ = {5000, 10000, 25000, green / 4, green / 2, green, (green + red) / 2, red, 2 * red, 4 * red};
  // Given bounds replace the defaults entirely, and zero or negative ones are dropped. A list of
  // only those leaves no finite bucket, and every answer then counts under +Inf alone.
  if (!boundsUs.empty()) {
    boundsUs_.clear();
    for (std::int64_t us : boundsUs)
      if (us > 0) boundsUs_.push_back(us);
  }
  // lower_bound in add and the running sums in render both need ascending, distinct bounds.
  std::sort(boundsUs_.begin(), boundsUs_.end());
  boundsUs_.erase(std::unique(boundsUs_.begin(), boundsUs_.end()), boundsUs_.end());
  for (std::int64_t us : boundsUs_) bounds_.push_back(static_cast<double>(us) / 1e6);
}

void MetricsExposition::add(const std::string& target, const insight::ProbeSample& sample, std::uint32_t status,
                            const std::string& method) {
  // Idleness is measured against the incoming sample's monotonic time. The target being added is
  // never evicted, even when its own previous sample is old.
  if (idle_.count() > 0)
    std::erase_if(targets_, [&](const auto& entry) {
      return entry.first != target && entry.second.lastMonotonicMs + idle_.count() < sample.monotonicMs;
    });
  // A path is shown while its target is.
  std::erase_if(paths_, [&](const auto& entry) { return entry.first != target && !targets_.contains(entry.first); });
  // operator[] creates the target on its first sample. Its bucket vector is sized once, with one
  // slot per bound plus +Inf.
  Target& t = targets_[target];
  t.method = method;
  t.lastMonotonicMs = std::max(t.lastMonotonicMs, sample.monotonicMs);
  if (t.bucketCounts.empty()) t.bucketCounts.assign(bounds_.size() + 1, 0);
  t.window.add(sample);
  if (sample.received) {
    ++t.success;
    const double seconds = sample.roundTripMs / 1000.0;
    // Rounded to whole microseconds and placed by lower_bound, so a reply equal to a bound counts
    // in that bound's bucket, as the inclusive le requires. For example, 225.0 ms is 225000 us and
    // lands under the bound 225000.
    const auto us = static_cast<std::int64_t>(std::llround(sample.roundTripMs * 1000.0));
    const auto bucket =
        static_cast<std::size_t>(std::lower_bound(boundsUs_.begin(), boundsUs_.end(), us) - boundsUs_.begin());
    ++t.bucketCounts[bucket];
    ++t.count;
    t.sumSeconds += seconds;
  } else if (status == platform::icmp::IP_REQ_TIMED_OUT) {
    // Only this status counts as a timeout. An unanswered probe with any other status is an error,
    // and neither enters the histogram.
    ++t.timeout;
  } else {
    ++t.error;
  }
}

void MetricsExposition::describe(const std::string& target, const std::string& label, const std::string& address) {
  const auto found = targets_.find(target);
  if (found == targets_.end()) return;
  found->second.label = label;
  found->second.address = address;
}

// Labels come in a fixed order (target, label, address) and empty ones are left out, so the series
// of an undescribed target carry the target alone.
std::string MetricsExposition::labelsOf(const std::string& name, const Target& t) {
  std::string labels = "target=\"" + escapeLabelValue(name) + "\"";
  if (!t.label.empty()) labels += ",label=\"" + escapeLabelValue(t.label) + "\"";
  if (!t.address.empty()) labels += ",address=\"" + escapeLabelValue(t.address) + "\"";
  return labels;
}

void MetricsExposition::setGateway(const std::string& gateway, std::optional<std::chrono::microseconds> roundTrip,
                                   insight::LagVerdict verdict) {
  // Only the latest gateway result is kept, and nothing here clears it, so its series stay shown
  // once set.
  gateway_ = Gateway{gateway, roundTrip, verdict};
}

void MetricsExposition::setPath(const std::string& target, std::vector<insight::path::HopFigures> hops,
                                const insight::path::PathReading& reading) {
  // Replaces the whole hop list. A path whose target is not among the targets is dropped by the
  // next add for another target.
  paths_[target] = Path{std::move(hops), reading};
}

void MetricsExposition::renderPaths(std::string& out) const {
  if (paths_.empty()) return;
  // A hop that never answered is named as mtr names it, so that its series
  // still has an address label and keeps it from round to round.
  const auto hopLabels = [](const std::string& target, std::size_t index, const insight::path::HopFigures& hop) {
    return "target=\"" + escapeLabelValue(target) + "\",hop=\"" + std::to_string(index + 1) + "\",address=\"" +
           escapeLabelValue(hop.address.value_or("???")) + "\"";
  };
  out += "# HELP velmora_path_hop_loss_ratio Share of a hop's own answers lost over the last rounds (0 to 1).\n";
  out += "# TYPE velmora_path_hop_loss_ratio gauge\n";
  for (const auto& [target, path] : paths_)
    for (std::size_t i = 0; i < path.hops.size(); ++i)
      out += "velmora_path_hop_loss_ratio{" + hopLabels(target, i, path.hops[i]) + "} " +
             number(path.hops[i].lossPercent / 100.0) + "\n";
  out += "# HELP velmora_path_hop_rtt_seconds Average round trip of a hop's answers over the last rounds.\n";
  out += "# TYPE velmora_path_hop_rtt_seconds gauge\n";
  // A hop without an average round trip gets no rtt series in this render, while its loss series
  // above is always written.
  for (const auto& [target, path] : paths_)
    for (std::size_t i = 0; i < path.hops.size(); ++i)
      if (path.hops[i].avgMs)
        out += "velmora_path_hop_rtt_seconds{" + hopLabels(target, i, path.hops[i]) + "} " +
               number(*path.hops[i].avgMs / 1000.0) + "\n";
  // Where the target's delay and loss begin, as hop numbers; 0 while the
  // path adds none, so an alert can read "> 0".
  out += "# HELP velmora_path_lag_from_hop The hop from which the target's delay begins and persists (0: none).\n";
  out += "# TYPE velmora_path_lag_from_hop gauge\n";
  // lagFrom and lossFrom are zero-based hop indices, and adding one matches the hop label: index 2
  // prints 3, and no reading prints 0.
  for (const auto& [target, path] : paths_)
    out += "velmora_path_lag_from_hop{target=\"" + escapeLabelValue(target) + "\"} " +
           std::to_string(path.reading.lagFrom ? *path.reading.lagFrom + 1 : 0) + "\n";
  out += "# HELP velmora_path_loss_from_hop The hop from which the target's loss begins and persists (0: none).\n";
  out += "# TYPE velmora_path_loss_from_hop gauge\n";
  for (const auto& [target, path] : paths_)
    out += "velmora_path_loss_from_hop{target=\"" + escapeLabelValue(target) + "\"} " +
           std::to_string(path.reading.lossFrom ? *path.reading.lossFrom + 1 : 0) + "\n";
}

std::string MetricsExposition::render() const {
  std::string out;
  out += "# HELP velmora_probe_rtt_seconds Round-trip time of answered probes.\n";
  out += "# TYPE velmora_probe_rtt_seconds histogram\n";
  // Each bucket line carries the running total up to its bound. The +Inf bucket and the count both
  // equal the answered probes, because every answer lands in exactly one slot.
  for (const auto& [name, t] : targets_) {
    const std::string label = labelsOf(name, t);
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < bounds_.size(); ++i) {
      cumulative += t.bucketCounts[i];
      out += "velmora_probe_rtt_seconds_bucket{" + label + ",le=\"" + secondsText(boundsUs_[i]) + "\"} " +
             std::to_string(cumulative) + "\n";
    }
    out += "velmora_probe_rtt_seconds_bucket{" + label + ",le=\"+Inf\"} " + std::to_string(t.count) + "\n";
    out += "velmora_probe_rtt_seconds_sum{" + label + "} " + number(t.sumSeconds) + "\n";
    out += "velmora_probe_rtt_seconds_count{" + label + "} " + std::to_string(t.count) + "\n";
  }
  out += "# HELP velmora_probes_total Probes sent, by result.\n";
  out += "# TYPE velmora_probes_total counter\n";
  for (const auto& [name, t] : targets_) {
    const std::string label = labelsOf(name, t);
    out += "velmora_probes_total{" + label + ",result=\"success\"} " + std::to_string(t.success) + "\n";
    out += "velmora_probes_total{" + label + ",result=\"timeout\"} " + std::to_string(t.timeout) + "\n";
    out += "velmora_probes_total{" + label + ",result=\"error\"} " + std::to_string(t.error) + "\n";
  }
  out += "# HELP velmora_loss_ratio Share of the last 100 probes without a reply (0 to 1).\n";
  out += "# TYPE velmora_loss_ratio gauge\n";
  for (const auto& [name, t] : targets_) {
    // A target whose window yields no jitter gets no jitter series.
    const insight::ProbeStatistics s = t.window.lastProbes();
    out += "velmora_loss_ratio{" + labelsOf(name, t) + "} " + number(s.lossPercent / 100.0) + "\n";
  }
  out += "# HELP velmora_jitter_seconds RFC 3550 interarrival jitter over the last 100 probes.\n";
  out += "# TYPE velmora_jitter_seconds gauge\n";
  for (const auto& [name, t] : targets_) {
    const insight::ProbeStatistics s = t.window.lastProbes();
    if (s.jitterMs) out += "velmora_jitter_seconds{" + labelsOf(name, t) + "} " + number(*s.jitterMs / 1000.0) + "\n";
  }
  // A TCP-connect time is not an ICMP round trip; dashboards should be able
  // to tell which one they are looking at.
  out += "# HELP velmora_probe_method_info How the last probe was measured: icmp, or tcp:PORT for a timed connect.\n";
  out += "# TYPE velmora_probe_method_info gauge\n";
  for (const auto& [name, t] : targets_)
    out += "velmora_probe_method_info{" + labelsOf(name, t) + ",method=\"" + escapeLabelValue(t.method) +
           "\"} 1\n";
  renderPaths(out);
  // Both gateway families appear only after setGateway has been called.
  if (!gateway_) return out;
  out += "# HELP velmora_gateway_rtt_seconds Round-trip time of the last echo to the default gateway"
         " (NaN when it failed).\n";
  out += "# TYPE velmora_gateway_rtt_seconds gauge\n";
  // The microsecond count divided by 1e6 gives seconds. A failed echo prints the literal NaN,
  // which the text format accepts.
  out += "velmora_gateway_rtt_seconds{gateway=\"" + escapeLabelValue(gateway_->address) + "\"} " +
         (gateway_->roundTrip ? number(static_cast<double>(gateway_->roundTrip->count()) / 1e6) : std::string("NaN")) +
         "\n";
  out += "# HELP velmora_lag_verdict Where a slow or failing target's trouble lies, from the gateway echo"
         " beside it (1 for the current verdict).\n";
  out += "# TYPE velmora_lag_verdict gauge\n";
  // Every verdict is written, with 1 on the current one and 0 on the rest, so a change of verdict
  // shows as two changed values rather than a vanished series.
  for (const insight::LagVerdict v :
       {insight::LagVerdict::None, insight::LagVerdict::LocalNetwork, insight::LagVerdict::BeyondYourNetwork})
    out += std::string("velmora_lag_verdict{verdict=\"") + insight::verdictLabel(v) + "\"} " +
           (v == gateway_->verdict ? "1" : "0") + "\n";
  return out;
}

}  // namespace history
