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

// Red at 300 ms or more, yellow from 150 to 299 ms, green at 149 ms or less.
TrayPicture latencyPicture(std::int32_t roundTripMs);

}  // namespace ping
