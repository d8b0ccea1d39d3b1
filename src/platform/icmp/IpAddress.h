// One address of either family, as every probe, answer and match takes it:
// the bytes in network order (IPv4 in the first four), and for IPv6 the
// scope a link-local address is meant on.
#pragma once

#include "platform/icmp/WinsockTypes.h"

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <string>

namespace platform::icmp {

class IpAddress {
 public:
  IpAddress() = default;  // 0.0.0.0
  static IpAddress inet(std::uint32_t networkOrder);
  static IpAddress inet6(const Ipv6Address& bytes, std::uint32_t scopeId = 0);
  static IpAddress inet6(const SockaddrIn6& address) { return inet6(address.sin6_addr, address.sin6_scope_id); }
  // The address of a received sockaddr_in or sockaddr_in6.
  static IpAddress fromSockaddr(const sockaddr_storage& address);

  bool isInet6() const { return inet6_; }
  bool unspecified() const { return bytes_ == Ipv6Address{}; }
  const Ipv6Address& bytes() const { return bytes_; }
  std::uint32_t scopeId() const { return scopeId_; }
  // The four IPv4 bytes in network order as read from memory (0 for IPv6).
  std::uint32_t inetValue() const;

  // The socket address for sendto/connect; returns its length.
  socklen_t toSockaddr(sockaddr_storage& out, std::uint16_t port = 0) const;
  std::string text() const;

  // The same host; the scope of an answer's source is not compared, as the
  // kernel fills it in for link-local senders only.
  bool sameHost(const IpAddress& other) const { return inet6_ == other.inet6_ && bytes_ == other.bytes_; }
  bool operator==(const IpAddress&) const = default;

 private:
  bool inet6_ = false;
  Ipv6Address bytes_{};
  std::uint32_t scopeId_ = 0;
};

}  // namespace platform::icmp
