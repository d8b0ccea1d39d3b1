// Which part of the path a hop belongs to, from its address alone (no
// online lookup): the user's own network, the provider's access network,
// or beyond it. The rules: private addresses up to the first public hop
// are the user's; the shared address space of carrier-grade NAT
// (100.64.0.0/10) and the first public hop are the provider's, and so are
// the hops after it that stay in its network (private addresses, or public
// ones in the first public hop's /16, /32 for IPv6); everything after is
// beyond.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace insight::path {

enum class AddressKind { Private, SharedAddressSpace, Public, Invalid };

// Private covers RFC 1918, loopback, link-local and unique-local (IPv6).
AddressKind addressKind(const std::string& address);

enum class HopZone { YourNetwork, ProviderAccess, Beyond, Unknown };

// One zone per hop; a hop without an address (it never answered) is
// Unknown and does not end a zone.
std::vector<HopZone> hopZones(const std::vector<std::optional<std::string>>& addresses);

// "your network", "your provider's network", "beyond your provider", "unknown".
const char* zoneText(HopZone zone);

}  // namespace insight::path
