// ICMPv6 framing for one echo, the counterpart of IcmpPacket: building the
// request and deciding whether a received message answers it. Both kinds of
// ICMPv6 socket hand over the ICMPv6 message alone (never the IPv6 header),
// with the sender in the socket address, so one matcher serves both.
#pragma once

#include "platform/icmp/IcmpPacket.h"
#include "platform/icmp/WinsockTypes.h"

#include <cstdint>
#include <span>
#include <vector>

namespace platform::icmp {

namespace icmp6_type {
inline constexpr std::uint8_t DestinationUnreachable = 1;
inline constexpr std::uint8_t PacketTooBig = 2;
inline constexpr std::uint8_t TimeExceeded = 3;
inline constexpr std::uint8_t ParameterProblem = 4;
inline constexpr std::uint8_t EchoRequest = 128;
inline constexpr std::uint8_t EchoReply = 129;
}  // namespace icmp6_type

inline constexpr std::size_t kIpv6HeaderSize = 40;
inline constexpr std::uint8_t kNextHeaderIcmp6 = 58;
inline constexpr std::uint8_t kNextHeaderFragment = 44;

// The request with its checksum left zero: the ICMPv6 checksum covers a
// pseudo-header with the source address, which only the kernel knows when
// it sends, and both socket kinds fill it in themselves.
std::vector<std::uint8_t> buildEcho6Request(std::uint16_t identifier, std::uint16_t sequence,
                                            std::span<const std::uint8_t> data);

// What identifies our request: as EchoRequestKey, with an IPv6 destination.
struct Echo6RequestKey {
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
  Ipv6Address destination{};
  std::span<const std::uint8_t> data;
};

// An ICMPv6 message received from source with the given hop limit. A reply
// counts when it is an echo reply from our destination with our identifier
// and sequence that echoes our data byte for byte; an error (unreachable,
// packet too big, time exceeded, parameter problem) counts when the packet
// it quotes is our request: an IPv6 header towards our destination, then
// (after a fragment header for a fragmented request) our echo request with
// as much of our data as it quotes.
EchoMatch matchIcmp6Message(std::span<const std::uint8_t> icmp, const Ipv6Address& source,
                            std::uint8_t hopLimit, const Echo6RequestKey& key);

// An entry of an ICMPv6 datagram socket's error queue: the request it quotes
// (our ICMPv6 header and data), where that request was going, the ICMPv6
// type and code of the complaint, and who sent it.
EchoMatch matchQueuedIcmp6Error(std::span<const std::uint8_t> quotedRequest,
                                const Ipv6Address& quotedDestination, std::uint8_t type,
                                std::uint8_t code, const Ipv6Address& offender,
                                const Echo6RequestKey& key);

}  // namespace platform::icmp
