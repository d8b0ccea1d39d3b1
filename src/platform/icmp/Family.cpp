/*
 * Holds one constant description each for IPv4 and IPv6 and routes every family-dependent step of
 * a probe to the IPv4 or the ICMPv6 routine. Family::inet and Family::of return references to
 * these two namespace-scope objects, so every caller shares the same instances. The matching
 * methods convert IpAddress arguments into the form each matcher takes: bytes() for IPv6 and
 * inetValue() for IPv4. They then assemble the request key from identifier, sequence, destination
 * and data.
 */
#include "platform/icmp/Family.h"

#include "platform/icmp/Icmp6Packet.h"
#include "platform/icmp/IcmpErrorMapping.h"

#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>

namespace platform::icmp {
namespace {

// On IPv4 the option that sets the TTL and the control message that reports a received TTL are
// both IP_TTL; IPv6 uses two different names (IPV6_UNICAST_HOPS and IPV6_HOPLIMIT).
const Family kInet{
    .inet6 = false,
    .domain = AF_INET,
    .icmpProtocol = IPPROTO_ICMP,
    .level = SOL_IP,
    .hopsOption = IP_TTL,
    .receiveHopsOption = IP_RECVTTL,
    .hopsMessage = IP_TTL,
    .receiveErrorOption = IP_RECVERR,
    .errorMessage = IP_RECVERR,
    .icmpOrigin = SO_EE_ORIGIN_ICMP,
    .echoRequest = icmp_type::EchoRequest,
    .echoReply = icmp_type::EchoReply,
    .brokerFamily = broker::Family::Inet,
    .defaultHopsPath = "/proc/sys/net/ipv4/ip_default_ttl",
};

const Family kInet6{
    .inet6 = true,
    .domain = AF_INET6,
    .icmpProtocol = IPPROTO_ICMPV6,
    .level = SOL_IPV6,
    .hopsOption = IPV6_UNICAST_HOPS,
    .receiveHopsOption = IPV6_RECVHOPLIMIT,
    .hopsMessage = IPV6_HOPLIMIT,
    .receiveErrorOption = IPV6_RECVERR,
    .errorMessage = IPV6_RECVERR,
    .icmpOrigin = SO_EE_ORIGIN_ICMP6,
    .echoRequest = icmp6_type::EchoRequest,
    .echoReply = icmp6_type::EchoReply,
    .brokerFamily = broker::Family::Inet6,
    .defaultHopsPath = "/proc/sys/net/ipv6/conf/default/hop_limit",
};

}  // namespace

const Family& Family::inet() { return kInet; }
// Callers holding a plain flag pick their family here; the IpAddress overload in the header
// forwards to this one.
const Family& Family::of(bool inet6) { return inet6 ? kInet6 : kInet; }

// Reads the kernel's default from defaultHopsPath, opened read-only with close-on-exec ("e"). A
// missing file, unparsable text or a value outside 1..255 all yield 64; for example, a file
// holding 0 gives 64 and one holding 128 gives 128.
std::uint8_t Family::systemDefaultHops() const {
  std::FILE* file = std::fopen(defaultHopsPath, "re");
  int value = 0;
  if (file) {
    if (std::fscanf(file, "%d", &value) != 1) value = 0;
    std::fclose(file);
  }
  return value >= 1 && value <= 255 ? static_cast<std::uint8_t>(value) : 64;
}

std::vector<std::uint8_t> Family::buildEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                                                   std::span<const std::uint8_t> data) const {
  // The qualifier is needed because the member named buildEchoRequest would otherwise hide the
  // free function of the same name.
  return inet6 ? buildEcho6Request(identifier, sequence, data)
               : icmp::buildEchoRequest(identifier, sequence, data);
}

EchoMatch Family::matchMessage(std::span<const std::uint8_t> icmp, const IpAddress& source, std::uint8_t hops,
                               std::uint16_t identifier, std::uint16_t sequence, const IpAddress& destination,
                               std::span<const std::uint8_t> data) const {
  if (inet6)
    return matchIcmp6Message(icmp, source.bytes(), hops,
                             Echo6RequestKey{identifier, sequence, destination.bytes(), data});
  return matchDatagram(icmp, source.inetValue(), hops,
                       EchoRequestKey{identifier, sequence, destination.inetValue(), data});
}

EchoMatch Family::matchQueuedError(std::span<const std::uint8_t> quotedRequest, const IpAddress& quotedDestination,
                                   std::uint8_t type, std::uint8_t code, const IpAddress& offender,
                                   std::uint16_t identifier, std::uint16_t sequence, const IpAddress& destination,
                                   std::span<const std::uint8_t> data) const {
  if (inet6)
    return matchQueuedIcmp6Error(quotedRequest, quotedDestination.bytes(), type, code, offender.bytes(),
                                 Echo6RequestKey{identifier, sequence, destination.bytes(), data});
  // Qualified for the same reason: the member matchQueuedError hides the namespace function.
  return icmp::matchQueuedError(quotedRequest, quotedDestination.inetValue(), type, code, offender.inetValue(),
                                EchoRequestKey{identifier, sequence, destination.inetValue(), data});
}

std::uint32_t Family::errorStatus(std::uint8_t type, std::uint8_t code) const {
  return inet6 ? statusForIcmp6Error(type, code) : statusForIcmpError(type, code);
}

IpAddress Family::answerer(const EchoMatch& match) const {
  // Only the field of this family is read; the other address in the match is ignored.
  return inet6 ? IpAddress::inet6(match.from6) : IpAddress::inet(match.from);
}

}  // namespace platform::icmp
