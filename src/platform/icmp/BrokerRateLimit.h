// How fast one caller of the raw-socket helper may send: a token bucket, so a
// program with several targets and a gateway sends its round of probes at
// once, but nobody floods a host through the helper's capability. The
// numbers sit between what an unprivileged ping allows one process (five a
// second) and what a busy monitor needs (some targets and the path to one).
#pragma once

#include <chrono>

namespace platform::icmp::broker {

class BrokerRateLimit {
 public:
  using Clock = std::chrono::steady_clock;

  // Up to burst requests at once, then one per interval.
  static constexpr int kBurst = 32;
  static constexpr std::chrono::milliseconds kInterval{50};

  explicit BrokerRateLimit(Clock::time_point start) : refilledAt_(start) {}

  // Takes one token when there is one; false means the request is refused.
  bool take(Clock::time_point now);

 private:
  int tokens_ = kBurst;
  Clock::time_point refilledAt_;
};

}  // namespace platform::icmp::broker
