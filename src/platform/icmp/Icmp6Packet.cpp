#include "platform/icmp/Icmp6Packet.h"

#include "platform/icmp/EchoBytes.h"
#include "platform/icmp/IcmpErrorMapping.h"

#include <algorithm>
#include <cstring>

namespace platform::icmp {
namespace {

using echo_bytes::readBe16;

Ipv6Address readAddress6(const std::uint8_t* at) {
  Ipv6Address address{};
  std::memcpy(address.data(), at, address.size());
  return address;
}

bool quotesOurRequest(std::span<const std::uint8_t> quotedIcmp, const Echo6RequestKey& key) {
  return echo_bytes::quotesRequest(quotedIcmp, icmp6_type::EchoRequest, key);
}

bool isErrorType(std::uint8_t type) {
  return type == icmp6_type::DestinationUnreachable || type == icmp6_type::PacketTooBig ||
         type == icmp6_type::TimeExceeded || type == icmp6_type::ParameterProblem;
}

// The ICMPv6 message inside a quoted IPv6 packet sent to destination, or an
// empty span when the packet is not one of ours. We send no extension
// headers; only a fragment header (a request larger than the path's MTU)
// can stand between, and only the first fragment holds our echo header.
std::span<const std::uint8_t> quotedIcmp6(std::span<const std::uint8_t> packet,
                                          const Ipv6Address& destination) {
  if (packet.size() < kIpv6HeaderSize || (packet[0] >> 4) != 6) return {};
  if (readAddress6(&packet[24]) != destination) return {};
  std::uint8_t next = packet[6];
  auto rest = packet.subspan(kIpv6HeaderSize);
  if (next == kNextHeaderFragment) {
    constexpr std::size_t kFragmentHeaderSize = 8;
    if (rest.size() < kFragmentHeaderSize) return {};
    const std::uint16_t offset = static_cast<std::uint16_t>(readBe16(&rest[2]) & 0xFFF8);
    if (offset != 0) return {};
    next = rest[0];
    rest = rest.subspan(kFragmentHeaderSize);
  }
  if (next != kNextHeaderIcmp6) return {};
  return rest;
}

EchoMatch errorMatch(std::uint8_t type, std::uint8_t code, const Ipv6Address& from, std::uint8_t hopLimit) {
  EchoMatch match;
  match.kind = EchoMatch::Kind::Error;
  match.status = statusForIcmp6Error(type, code);
  match.from6 = from;
  match.ttl = hopLimit;
  return match;
}

}  // namespace

std::vector<std::uint8_t> buildEcho6Request(std::uint16_t identifier, std::uint16_t sequence,
                                            std::span<const std::uint8_t> data) {
  return echo_bytes::request(icmp6_type::EchoRequest, identifier, sequence, data);
}

EchoMatch matchIcmp6Message(std::span<const std::uint8_t> icmp, const Ipv6Address& source,
                            std::uint8_t hopLimit, const Echo6RequestKey& key) {
  if (icmp.size() < kIcmpHeaderSize) return {};
  if (icmp[0] == icmp6_type::EchoReply) {
    if (readBe16(&icmp[4]) != key.identifier || readBe16(&icmp[6]) != key.sequence) return {};
    if (source != key.destination) return {};
    const auto echoed = icmp.subspan(kIcmpHeaderSize);
    if (!std::equal(echoed.begin(), echoed.end(), key.data.begin(), key.data.end())) return {};
    EchoMatch match;
    match.kind = EchoMatch::Kind::Reply;
    match.from6 = source;
    match.ttl = hopLimit;
    match.data = echoed;
    return match;
  }
  if (!isErrorType(icmp[0])) return {};
  // After the type, code and checksum come four bytes (the MTU, the
  // pointer, or nothing), then as much of the offending packet as fits.
  const auto request = quotedIcmp6(icmp.subspan(kIcmpHeaderSize), key.destination);
  if (!quotesOurRequest(request, key)) return {};
  return errorMatch(icmp[0], icmp[1], source, hopLimit);
}

EchoMatch matchQueuedIcmp6Error(std::span<const std::uint8_t> quotedRequest,
                                const Ipv6Address& quotedDestination, std::uint8_t type,
                                std::uint8_t code, const Ipv6Address& offender,
                                const Echo6RequestKey& key) {
  if (quotedDestination != key.destination || !quotesOurRequest(quotedRequest, key)) return {};
  return errorMatch(type, code, offender, 0);
}

}  // namespace platform::icmp
