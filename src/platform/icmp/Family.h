// What sets IPv4 and IPv6 apart for a probe, in one place: socket domain and
// protocol, option levels, the TTL / hop-limit and error-queue options, the
// error origin the kernel reports, the ICMP message types and the matcher
// of each. Everything else a probe does is written once against this.
#pragma once

#include "platform/icmp/BrokerProtocol.h"
#include "platform/icmp/IcmpPacket.h"
#include "platform/icmp/IpAddress.h"

#include <cstdint>
#include <span>
#include <vector>

namespace platform::icmp {

struct Family {
  bool inet6 = false;
  int domain = 0;              // AF_INET, AF_INET6
  int icmpProtocol = 0;        // IPPROTO_ICMP, IPPROTO_ICMPV6
  int level = 0;               // SOL_IP, SOL_IPV6
  int hopsOption = 0;          // IP_TTL, IPV6_UNICAST_HOPS: the hops a request leaves with
  int receiveHopsOption = 0;   // IP_RECVTTL, IPV6_RECVHOPLIMIT
  int hopsMessage = 0;         // the control message that then carries them
  int receiveErrorOption = 0;  // IP_RECVERR, IPV6_RECVERR
  int errorMessage = 0;        // the control message of an error-queue entry
  std::uint8_t icmpOrigin = 0; // SO_EE_ORIGIN_ICMP, SO_EE_ORIGIN_ICMP6
  std::uint8_t echoRequest = 0;
  std::uint8_t echoReply = 0;
  broker::Family brokerFamily = broker::Family::Inet;
  const char* defaultHopsPath = nullptr;

  static const Family& inet();
  static const Family& of(bool inet6);
  static const Family& of(const IpAddress& address) { return of(address.isInet6()); }

  // What a request with TTL (hop limit) 0 leaves with: the system's default.
  std::uint8_t systemDefaultHops() const;

  std::vector<std::uint8_t> buildEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                                             std::span<const std::uint8_t> data) const;
  // A message read from a ping socket of this family (the ICMP message alone).
  EchoMatch matchMessage(std::span<const std::uint8_t> icmp, const IpAddress& source, std::uint8_t hops,
                         std::uint16_t identifier, std::uint16_t sequence, const IpAddress& destination,
                         std::span<const std::uint8_t> data) const;
  // An error-queue entry: the request it quotes and where that was going.
  EchoMatch matchQueuedError(std::span<const std::uint8_t> quotedRequest, const IpAddress& quotedDestination,
                             std::uint8_t type, std::uint8_t code, const IpAddress& offender,
                             std::uint16_t identifier, std::uint16_t sequence, const IpAddress& destination,
                             std::span<const std::uint8_t> data) const;
  // The status an ICMP complaint of this family stands for.
  std::uint32_t errorStatus(std::uint8_t type, std::uint8_t code) const;
  // Who answered, out of a match of this family.
  IpAddress answerer(const EchoMatch& match) const;
};

}  // namespace platform::icmp
