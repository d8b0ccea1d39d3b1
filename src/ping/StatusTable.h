// The texts the overlay shows for an echo reply's status, and the latency
// classes that pick the tray picture for a round-trip time.
#pragma once

#include "ping/PingDisplay.h"

#include <cstdint>
#include <string>

namespace ping {

// The text for a reply status; empty for a status the table does not list
// (11013, "TTL expired in transit", among them).
std::string statusText(std::uint32_t status);

// Where the colours change, in whole milliseconds: green below greenBelow,
// red from redFrom, yellow between. The defaults are the program's own.
struct LatencyThresholds {
  std::int32_t greenBelow = 150;
  std::int32_t redFrom = 300;
  bool operator==(const LatencyThresholds&) const = default;
};

// Red at redFrom or more, yellow from greenBelow up to redFrom, green below
// greenBelow (by default: 300 ms or more, 150 to 299 ms, 149 ms or less).
TrayPicture latencyPicture(std::int32_t roundTripMs, const LatencyThresholds& thresholds = {});

}  // namespace ping
