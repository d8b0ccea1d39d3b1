/*
 * Builds ICMPv4 echo requests and decides whether a received datagram answers one.
 * buildEchoRequest lays out the request through echo_bytes and stores internetChecksum over it.
 * matchRawDatagram parses the outer IPv4 header and hands echo replies to matchDatagram; for the
 * four error types it parses the quoted IPv4 header and checks the quoted request against the key,
 * as matchQueuedError does for error-queue entries. Each match returns a default EchoMatch
 * (Kind::Ignore) at the first mismatch.
 */
#include "platform/icmp/IcmpPacket.h"

#include "platform/icmp/EchoBytes.h"
#include "platform/icmp/IcmpErrorMapping.h"

#include <algorithm>
#include <cstring>

namespace platform::icmp {
namespace {

using echo_bytes::readBe16;

// Copies the four bytes as they lie, with no byte-order change, so the value compares equal to
// EchoRequestKey::destination, which is kept the same way.
std::uint32_t readAddress(const std::uint8_t* at) {
  std::uint32_t address = 0;
  std::memcpy(&address, at, 4);
  return address;
}

// An IPv4 header checked just enough to find what follows it.
struct Ipv4View {
  std::uint8_t protocol = 0;
  std::uint8_t ttl = 0;
  std::uint32_t source = 0;
  std::uint32_t destination = 0;
  std::span<const std::uint8_t> payload;
};

// Needs at least 20 bytes and version 4 in the high nibble; the low nibble counts 32-bit words, so
// a first byte of 0x45 gives a 20-byte header and 0x46 gives 24. The total-length field is not
// read, so the payload is every byte after the header.
bool viewIpv4(std::span<const std::uint8_t> packet, Ipv4View& view) {
  if (packet.size() < 20 || (packet[0] >> 4) != 4) return false;
  const std::size_t headerLength = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
  if (headerLength < 20 || headerLength > packet.size()) return false;
  view.ttl = packet[8];
  view.protocol = packet[9];
  view.source = readAddress(&packet[12]);
  view.destination = readAddress(&packet[16]);
  view.payload = packet.subspan(headerLength);
  return true;
}

bool quotesOurRequest(std::span<const std::uint8_t> quotedIcmp, const EchoRequestKey& key) {
  return echo_bytes::quotesRequest(quotedIcmp, icmp_type::EchoRequest, key);
}

bool isErrorType(std::uint8_t type) {
  return type == icmp_type::DestinationUnreachable || type == icmp_type::SourceQuench ||
         type == icmp_type::TimeExceeded || type == icmp_type::ParameterProblem;
}

EchoMatch errorMatch(std::uint8_t type, std::uint8_t code, std::uint32_t from, std::uint8_t ttl) {
  EchoMatch match;
  match.kind = EchoMatch::Kind::Error;
  match.status = statusForIcmpError(type, code);
  match.from = from;
  match.ttl = ttl;
  return match;
}

}  // namespace

// Adds the bytes as big-endian 16-bit words, pads an odd last byte with a zero low byte, folds
// carries back into 16 bits and inverts. For 00 01 FF FF the sum 0x10000 folds to 0x0001 and the
// result is 0xFFFE.
std::uint16_t internetChecksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) sum += static_cast<std::uint32_t>((bytes[i] << 8) | bytes[i + 1]);
  if (i < bytes.size()) sum += static_cast<std::uint32_t>(bytes[i] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

std::vector<std::uint8_t> dataWithNonce(std::span<const std::uint8_t> data,
                                        std::span<const std::uint8_t> nonce) {
  std::vector<std::uint8_t> bytes(data.begin(), data.end());
  const std::size_t count = std::min(bytes.size(), nonce.size());
  std::copy_n(nonce.begin(), count, bytes.begin());
  return bytes;
}

std::vector<std::uint8_t> buildEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                                           std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> packet = echo_bytes::request(icmp_type::EchoRequest, identifier, sequence, data);
  const std::uint16_t checksum = internetChecksum(packet);
  // Stored big-endian in bytes 2 and 3, the ICMP checksum field.
  packet[2] = static_cast<std::uint8_t>(checksum >> 8);
  packet[3] = static_cast<std::uint8_t>(checksum);
  return packet;
}

EchoMatch matchDatagram(std::span<const std::uint8_t> icmp, std::uint32_t source, std::uint8_t ttl,
                        const EchoRequestKey& key) {
  EchoMatch match;
  if (icmp.size() < kIcmpHeaderSize || icmp[0] != icmp_type::EchoReply) return match;
  // Identifier and sequence are read big-endian from bytes 4 to 7 of the header.
  if (readBe16(&icmp[4]) != key.identifier || readBe16(&icmp[6]) != key.sequence) return match;
  if (source != key.destination) return match;
  const auto echoed = icmp.subspan(kIcmpHeaderSize);
  // The four-iterator std::equal also compares lengths, so a reply with more or fewer data bytes
  // than key.data is ignored.
  if (!std::equal(echoed.begin(), echoed.end(), key.data.begin(), key.data.end())) return match;
  match.kind = EchoMatch::Kind::Reply;
  match.status = 0;
  match.from = source;
  match.ttl = ttl;
  match.data = icmp.subspan(kIcmpHeaderSize);
  return match;
}

EchoMatch matchRawDatagram(std::span<const std::uint8_t> ipPacket, const EchoRequestKey& key) {
  Ipv4View outer;
  if (!viewIpv4(ipPacket, outer) || outer.protocol != kProtocolIcmp) return {};
  const auto icmp = outer.payload;
  if (icmp.size() < kIcmpHeaderSize) return {};
  if (icmp[0] == icmp_type::EchoReply) return matchDatagram(icmp, outer.source, outer.ttl, key);
  if (!isErrorType(icmp[0])) return {};
  // An error quotes the IP header of the datagram it is about and at least
  // its first eight bytes, which is our whole ICMP header.
  Ipv4View quoted;
  // The quoted IPv4 header starts right after the error's own 8-byte header; the sender of the
  // error, outer.source, becomes match.from.
  if (!viewIpv4(icmp.subspan(kIcmpHeaderSize), quoted)) return {};
  if (quoted.protocol != kProtocolIcmp || quoted.destination != key.destination) return {};
  if (!quotesOurRequest(quoted.payload, key)) return {};
  return errorMatch(icmp[0], icmp[1], outer.source, outer.ttl);
}

EchoMatch matchQueuedError(std::span<const std::uint8_t> quotedRequest,
                           std::uint32_t quotedDestination, std::uint8_t type, std::uint8_t code,
                           std::uint32_t offender, const EchoRequestKey& key) {
  if (quotedDestination != key.destination || !quotesOurRequest(quotedRequest, key)) return {};
  // A queue entry gives no TTL for the answer, so 0 is reported.
  return errorMatch(type, code, offender, 0);
}

}  // namespace platform::icmp
