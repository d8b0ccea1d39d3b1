// One probe of a hop on the path to a target, as the history keeps it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace history {

struct HopRecord {
  std::int64_t utcMs = 0;              // when the round it belongs to was done, milliseconds since 1970 UTC
  std::string target;                  // as typed
  int hop = 0;                         // from 1, the TTL that reached it
  std::optional<std::string> address;  // who answered; none when nobody did
  std::optional<std::chrono::microseconds> roundTrip;  // only for an answer
  bool operator==(const HopRecord&) const = default;
};

}  // namespace history
