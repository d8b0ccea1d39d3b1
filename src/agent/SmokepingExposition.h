// The figures under the names the SmokePing prober for Prometheus uses
// (`smokeping_requests_total`, `smokeping_response_duration_seconds`, labels
// `host` and `ip`, buckets doubling from 50 us to 26 s), so dashboards and
// rules made for it read the agent unchanged (metric_names = smokeping).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace agent {

class SmokepingExposition {
 public:
  SmokepingExposition();

  // One probe; a round trip only for a reply.
  void add(const std::string& host, const std::string& ip, std::optional<std::chrono::microseconds> roundTrip);
  void forget(const std::string& host);
  std::string render() const;

 private:
  struct Series {
    std::string ip;
    std::uint64_t requests = 0;
    std::vector<std::uint64_t> buckets;  // per bound, not cumulative, then +Inf
    std::uint64_t count = 0;
    std::int64_t sumUs = 0;
  };
  std::vector<std::int64_t> boundsUs_;
  std::map<std::string, Series> series_;
};

}  // namespace agent
