#include "insight/path/HopZone.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace insight::path {
namespace {

struct Parsed {
  bool inet6 = false;
  std::array<std::uint8_t, 16> bytes{};
};

std::optional<Parsed> parse(const std::string& address) {
  Parsed p;
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
    std::memcpy(p.bytes.data(), &v4, 4);
    return p;
  }
  if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
    p.inet6 = true;
    std::memcpy(p.bytes.data(), &v6, 16);
    return p;
  }
  return std::nullopt;
}

// The provider's network as far as an address can tell: the first public
// hop's /16 (IPv4) or /32 (IPv6).
bool samePrefix(const Parsed& a, const Parsed& b) {
  if (a.inet6 != b.inet6) return false;
  return std::memcmp(a.bytes.data(), b.bytes.data(), a.inet6 ? 4 : 2) == 0;
}

}  // namespace

AddressKind addressKind(const std::string& address) {
  const auto p = parse(address);
  if (!p) return AddressKind::Invalid;
  const auto& b = p->bytes;
  if (!p->inet6) {
    if (b[0] == 10 || b[0] == 127 || (b[0] == 172 && (b[1] & 0xF0) == 16) || (b[0] == 192 && b[1] == 168) ||
        (b[0] == 169 && b[1] == 254))
      return AddressKind::Private;
    if (b[0] == 100 && (b[1] & 0xC0) == 64) return AddressKind::SharedAddressSpace;
    return AddressKind::Public;
  }
  static constexpr std::array<std::uint8_t, 16> loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  if (b == loopback || (b[0] & 0xFE) == 0xFC || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80)) return AddressKind::Private;
  return AddressKind::Public;
}

std::vector<HopZone> hopZones(const std::vector<std::optional<std::string>>& addresses) {
  std::vector<HopZone> zones;
  zones.reserve(addresses.size());
  std::optional<Parsed> firstPublic;
  bool providerSeen = false;  // a shared-address or public hop came before
  bool beyond = false;
  for (const auto& address : addresses) {
    const std::optional<Parsed> parsed = address ? parse(*address) : std::nullopt;
    if (!parsed) {
      zones.push_back(HopZone::Unknown);
      continue;
    }
    const AddressKind kind = addressKind(*address);
    if (beyond) {
      zones.push_back(HopZone::Beyond);
    } else if (kind == AddressKind::SharedAddressSpace) {
      providerSeen = true;
      zones.push_back(HopZone::ProviderAccess);
    } else if (kind == AddressKind::Private) {
      // Before the provider's first hop it is the user's network; after
      // it, the provider numbering its own routers privately.
      zones.push_back(providerSeen ? HopZone::ProviderAccess : HopZone::YourNetwork);
    } else if (!firstPublic) {
      firstPublic = parsed;
      providerSeen = true;
      // A shared-address hop before it already showed the provider; the
      // first public hop is the provider's either way.
      zones.push_back(HopZone::ProviderAccess);
    } else if (samePrefix(*firstPublic, *parsed)) {
      zones.push_back(HopZone::ProviderAccess);
    } else {
      beyond = true;
      zones.push_back(HopZone::Beyond);
    }
  }
  return zones;
}

const char* zoneText(HopZone zone) {
  switch (zone) {
    case HopZone::YourNetwork: return "your network";
    case HopZone::ProviderAccess: return "your provider's network";
    case HopZone::Beyond: return "beyond your provider";
    case HopZone::Unknown: break;
  }
  return "unknown";
}

}  // namespace insight::path
