/*
 * Keeps one Series per host in a std::map, so render() writes hosts in sorted order. add() counts
 * every probe as a request but puts only replies into the histogram, and render() turns that into
 * Prometheus text with cumulative buckets.
 */
#include "agent/SmokepingExposition.h"

#include "history/MetricsExposition.h"

#include <algorithm>

namespace agent {

SmokepingExposition::SmokepingExposition() {
  // 50, 100, … up to 26,214,400 us (50 × 2^19): twenty bounds, and the buckets get one more slot
  // beyond them.
  for (std::int64_t us = 50; us <= 26'214'400; us *= 2) boundsUs_.push_back(us);
}

void SmokepingExposition::add(const std::string& host, const std::string& ip,
                              std::optional<std::chrono::microseconds> roundTrip) {
  Series& s = series_[host];
  if (s.buckets.empty()) s.buckets.assign(boundsUs_.size() + 1, 0);
  // The latest ip overwrites the earlier one, so a host whose address changes keeps one series.
  s.ip = ip;
  ++s.requests;
  // A lost probe raises requests but not count, so requests minus count is the number lost.
  if (!roundTrip) return;
  // lower_bound picks the first bound at or above the round trip, so a bound counts as "le": 100
  // us lands in index 1 (bound 100), 101 us in index 2 (bound 200), and anything above 26,214,400
  // us in the extra last slot.
  const auto bucket = static_cast<std::size_t>(
      std::lower_bound(boundsUs_.begin(), boundsUs_.end(), roundTrip->count()) - boundsUs_.begin());
  ++s.buckets[bucket];
  ++s.count;
  s.sumUs += roundTrip->count();
}

void SmokepingExposition::forget(const std::string& host) { series_.erase(host); }

std::string SmokepingExposition::render() const {
  std::string out;
  out += "# HELP smokeping_requests_total Number of packets sent\n";
  out += "# TYPE smokeping_requests_total counter\n";
  const auto labels = [](const std::string& host, const Series& s) {
    return "host=\"" + history::escapeLabelValue(host) + "\",ip=\"" + history::escapeLabelValue(s.ip) + "\"";
  };
  for (const auto& [host, s] : series_) out += "smokeping_requests_total{" + labels(host, s) + "} " + std::to_string(s.requests) + "\n";
  out += "# HELP smokeping_response_duration_seconds A histogram of latencies for ping responses.\n";
  out += "# TYPE smokeping_response_duration_seconds histogram\n";
  for (const auto& [host, s] : series_) {
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < boundsUs_.size(); ++i) {
      cumulative += s.buckets[i];
      out += "smokeping_response_duration_seconds_bucket{" + labels(host, s) + ",le=\"" + history::secondsText(boundsUs_[i]) +
             "\"} " + std::to_string(cumulative) + "\n";
    }
    // count covers every reply, including those in the slot beyond the last bound, so +Inf is the
    // full total.
    out += "smokeping_response_duration_seconds_bucket{" + labels(host, s) + ",le=\"+Inf\"} " +
           std::to_string(s.count) + "\n";
    out += "smokeping_response_duration_seconds_sum{" + labels(host, s) + "} " + history::secondsText(s.sumUs) + "\n";
    out += "smokeping_response_duration_seconds_count{" + labels(host, s) + "} " + std::to_string(s.count) + "\n";
  }
  return out;
}

}  // namespace agent
