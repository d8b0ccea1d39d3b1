// ICMP framing for one echo: building the request and deciding whether a
// received datagram answers it. Pure functions over bytes, so the matching
// rules are tested without a network.
#pragma once

#include "platform/icmp/WinsockTypes.h"

#include <cstdint>
#include <span>
#include <vector>

namespace platform::icmp {

namespace icmp_type {
inline constexpr std::uint8_t EchoReply = 0;
inline constexpr std::uint8_t DestinationUnreachable = 3;
inline constexpr std::uint8_t SourceQuench = 4;
inline constexpr std::uint8_t EchoRequest = 8;
inline constexpr std::uint8_t TimeExceeded = 11;
inline constexpr std::uint8_t ParameterProblem = 12;
}  // namespace icmp_type

inline constexpr std::size_t kIcmpHeaderSize = 8;
inline constexpr std::uint8_t kProtocolIcmp = 1;

// The RFC 1071 one's-complement sum, ready to store in the checksum field.
std::uint16_t internetChecksum(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> buildEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                                           std::span<const std::uint8_t> data);

// Every request carries a random nonce in its data, so that an answer has to
// echo bytes nobody could guess. It takes the first kEchoNonceSize bytes of
// the caller's data, which keeps the request's size: the program's data is
// blanks, so those bytes change but not their number. Data shorter than the
// nonce becomes random as a whole, and empty data carries none (the random
// identifier and sequence still stand).
inline constexpr std::size_t kEchoNonceSize = 8;

// The caller's data with its first bytes replaced by nonce (as many as both have).
std::vector<std::uint8_t> dataWithNonce(std::span<const std::uint8_t> data,
                                        std::span<const std::uint8_t> nonce);

// What identifies our request among everything a socket may see. Addresses
// are the four bytes in network order as read from memory; data is what the
// request carried, nonce included.
struct EchoRequestKey {
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
  std::uint32_t destination = 0;
  std::span<const std::uint8_t> data;
};

struct EchoMatch {
  enum class Kind { Ignore, Reply, Error };
  Kind kind = Kind::Ignore;
  std::uint32_t status = 0;            // IP status number; 0 for a reply
  std::uint32_t from = 0;              // who answered (the host, or the router that complained)
  Ipv6Address from6{};                 // the same for an ICMPv6 answer
  std::uint8_t ttl = 0;                // TTL of the answer when known
  std::span<const std::uint8_t> data;  // echoed data of a reply
};

// A datagram from a raw ICMP socket: IPv4 header, then the ICMP message. A
// reply counts when it is an echo reply from our destination with our
// identifier and sequence that echoes our data byte for byte (the nonce with
// it); an error counts when the request it quotes is ours (echo request, our
// identifier, sequence and destination, and as much of our data as it quotes:
// routers may quote only the first eight bytes of the ICMP message, which
// leaves the nonce unchecked for them).
EchoMatch matchRawDatagram(std::span<const std::uint8_t> ipPacket, const EchoRequestKey& key);

// A datagram from an ICMP datagram socket: the ICMP message alone, with the
// sender from the socket address.
EchoMatch matchDatagram(std::span<const std::uint8_t> icmpMessage, std::uint32_t source,
                        std::uint8_t ttl, const EchoRequestKey& key);

// An entry of a datagram socket's error queue: the request it quotes (our
// ICMP header and data), where that request was going, and the ICMP type and
// code of the complaint.
EchoMatch matchQueuedError(std::span<const std::uint8_t> quotedRequest,
                           std::uint32_t quotedDestination, std::uint8_t type, std::uint8_t code,
                           std::uint32_t offender, const EchoRequestKey& key);

}  // namespace platform::icmp
