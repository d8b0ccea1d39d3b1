#include "platform/icmp/BrokerRateLimit.h"

namespace platform::icmp::broker {

bool BrokerRateLimit::take(Clock::time_point now) {
  if (now > refilledAt_) {
    const auto earned = (now - refilledAt_) / kInterval;
    if (earned >= kBurst - tokens_) {
      tokens_ = kBurst;
      refilledAt_ = now;
    } else {
      tokens_ += static_cast<int>(earned);
      // The part of an interval not yet earned counts towards the next token.
      refilledAt_ += earned * kInterval;
    }
  }
  if (tokens_ == 0) return false;
  --tokens_;
  return true;
}

}  // namespace platform::icmp::broker
