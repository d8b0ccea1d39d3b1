// The IPv4 default gateway, as the kernel's routing table names it
// (/proc/net/route): the next hop every packet to the wider world takes
// first, so an echo to it shows whether a delay is at home or beyond.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::icmp {

// The gateway of the usable IPv4 default route with the lowest metric in
// the text of /proc/net/route: address bytes in network order as they lie
// in memory (as IcmpSendEcho takes them). None without such a route, or
// when the route goes straight out of an interface (no gateway to ask).
std::optional<std::uint32_t> defaultGatewayIn(std::string_view routeTable);

// The same for this thread's network namespace; reads the table afresh,
// since the gateway changes with the network the machine is on.
std::optional<std::uint32_t> defaultGateway();

}  // namespace platform::icmp
