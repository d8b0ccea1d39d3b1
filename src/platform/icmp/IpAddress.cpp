/*
 * Converts IpAddress to and from the socket address structures and renders it as text; the family
 * flag decides whether the first four or all sixteen bytes are used, and scopeId travels only with
 * IPv6.
 */
#include "platform/icmp/IpAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace platform::icmp {

// Only the first four bytes are set; the rest stay zero from the member initialiser, so
// unspecified() holds for 0.0.0.0.
IpAddress IpAddress::inet(std::uint32_t networkOrder) {
  IpAddress address;
  std::memcpy(address.bytes_.data(), &networkOrder, 4);
  return address;
}

IpAddress IpAddress::inet6(const Ipv6Address& bytes, std::uint32_t scopeId) {
  IpAddress address;
  address.inet6_ = true;
  address.bytes_ = bytes;
  address.scopeId_ = scopeId;
  return address;
}

IpAddress IpAddress::fromSockaddr(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET6) {
    sockaddr_in6 in6{};
    std::memcpy(&in6, &address, sizeof in6);
    Ipv6Address bytes{};
    std::memcpy(bytes.data(), &in6.sin6_addr, bytes.size());
    return inet6(bytes, in6.sin6_scope_id);
  }
  // Any family other than AF_INET6 is read as sockaddr_in.
  sockaddr_in in{};
  std::memcpy(&in, &address, sizeof in);
  return inet(in.sin_addr.s_addr);
}

std::uint32_t IpAddress::inetValue() const {
  if (inet6_) return 0;
  std::uint32_t value = 0;
  std::memcpy(&value, bytes_.data(), 4);
  return value;
}

socklen_t IpAddress::toSockaddr(sockaddr_storage& out, std::uint16_t port) const {
  // Zeroed first so bytes past the structure written stay zero; the returned length tells sendto
  // which structure it holds.
  out = sockaddr_storage{};
  if (inet6_) {
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
    std::memcpy(&in6.sin6_addr, bytes_.data(), bytes_.size());
    in6.sin6_scope_id = scopeId_;
    std::memcpy(&out, &in6, sizeof in6);
    return sizeof in6;
  }
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  std::memcpy(&in.sin_addr, bytes_.data(), 4);
  std::memcpy(&out, &in, sizeof in);
  return sizeof in;
}

std::string IpAddress::text() const {
  char buffer[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(inet6_ ? AF_INET6 : AF_INET, bytes_.data(), buffer, sizeof buffer);
  return buffer;
}

}  // namespace platform::icmp
