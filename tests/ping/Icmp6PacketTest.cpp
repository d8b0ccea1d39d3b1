// ICMPv6 echoes: the request's framing, which received messages answer it
// (replies and errors matched by identifier, sequence, address and nonce),
// and the IP status each ICMPv6 complaint stands for.
#include "platform/icmp/Icmp6Packet.h"
#include "platform/icmp/IcmpErrorMapping.h"
#include "platform/icmp/IpStatus.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

namespace {

using namespace platform::icmp;
using Bytes = std::vector<std::uint8_t>;

// Turns IPv6 text into raw bytes. Any text inet_pton rejects fails the running test.
Ipv6Address addr6(const char* text) {
  Ipv6Address address{};
  EXPECT_EQ(::inet_pton(AF_INET6, text, address.data()), 1) << text;
  return address;
}

// An IPv6 header (as an error quotes it) followed by payload.
Bytes ipv6(const Ipv6Address& source, const Ipv6Address& destination, const Bytes& payload,
           std::uint8_t nextHeader = kNextHeaderIcmp6) {
  // Byte 0 holds version 6 in the top nibble. Bytes 4 and 5 hold the payload length big-endian,
  // byte 6 the next header and byte 7 a hop limit of 64. The 16-byte source and destination
  // follow.
  Bytes packet(kIpv6HeaderSize, 0);
  packet[0] = 0x60;
  packet[4] = static_cast<std::uint8_t>(payload.size() >> 8);
  packet[5] = static_cast<std::uint8_t>(payload.size());
  packet[6] = nextHeader;
  packet[7] = 64;
  std::memcpy(&packet[8], source.data(), 16);
  std::memcpy(&packet[24], destination.data(), 16);
  packet.insert(packet.end(), payload.begin(), payload.end());
  return packet;
}

// A fragment header before payload: next header, reserved, offset in
// 8-byte units with the more-fragments flag, identification.
Bytes fragment(std::uint16_t offsetUnits, const Bytes& payload) {
  // The offset fills the top 13 bits, with the more-fragments bit at the bottom. 185 units is a
  // byte offset of 1480. The next header names ICMPv6 in both cases, so only the offset marks a
  // later fragment.
  const auto field = static_cast<std::uint16_t>((offsetUnits << 3) | 1);
  Bytes header = {kNextHeaderIcmp6, 0, static_cast<std::uint8_t>(field >> 8),
                  static_cast<std::uint8_t>(field), 0, 0, 0x12, 0x34};
  header.insert(header.end(), payload.begin(), payload.end());
  return header;
}

Bytes echo6Reply(std::uint16_t id, std::uint16_t seq, const Bytes& data) {
  // Only the type changes; identifier, sequence and data stay as built.
  Bytes reply = buildEcho6Request(id, seq, data);
  reply[0] = icmp6_type::EchoReply;
  return reply;
}

Bytes icmp6Error(std::uint8_t type, std::uint8_t code, const Bytes& quotedPacket) {
  // Type and code, then six zero bytes to fill out the 8-byte ICMPv6 header, then the quoted
  // packet.
  Bytes error(8, 0);
  error[0] = type;
  error[1] = code;
  error.insert(error.end(), quotedPacket.begin(), quotedPacket.end());
  return error;
}

const Ipv6Address kUs = addr6("fd00:1::2");
const Ipv6Address kTarget = addr6("fd00:2::2");
const Ipv6Address kRouter = addr6("fd00:1::1");
const Bytes kNonce = {0x9e, 0x41, 0x07, 0xd3, 0x5a, 0xc8, 0x12, 0x6f};
// The nonce covers the first eight of the twelve blanks, leaving four blanks at the end.
const Bytes kSent = dataWithNonce(Bytes(12, ' '), kNonce);
const Echo6RequestKey kKey{0x1234, 7, kTarget, kSent};

Bytes forged(std::size_t at) {
  // Flips the lowest bit of one byte. Indexes 0 to 7 hit the nonce, and 8 to 11 hit the trailing
  // blanks.
  Bytes bytes = kSent;
  bytes[at] ^= 0x01;
  return bytes;
}

TEST(Icmp6Packet, RequestCarriesTypeIdentifierSequenceAndDataWithTheChecksumLeftToTheKernel) {
  // The request is type 128, code 0 and two zero checksum bytes, then the identifier and sequence
  // big-endian, then the data. With no data it is just the 8-byte header.
  const Bytes request = buildEcho6Request(0xBEEF, 0x0102, Bytes{'a', 'b', 'c'});
  EXPECT_EQ(request, (Bytes{128, 0, 0, 0, 0xBE, 0xEF, 0x01, 0x02, 'a', 'b', 'c'}));
  EXPECT_EQ(buildEcho6Request(1, 2, {}).size(), 8u);
}

TEST(Icmp6Packet, ReplyCountsOnlyWhenIdentifierSequenceSourceAndDataAreOurs) {
  struct Case {
    const char* what;
    Bytes message;
    Ipv6Address source;
    bool ours;
  };
  // A reply counts only when the type, identifier, sequence and source match, and the data equals
  // what was sent byte for byte, neither shorter nor longer. Our own request seen on loopback
  // fails on its type. Seven bytes cannot hold the header.
  const Case cases[] = {
      {"ours", echo6Reply(0x1234, 7, kSent), kTarget, true},
      {"other identifier", echo6Reply(0x1235, 7, kSent), kTarget, false},
      {"other sequence", echo6Reply(0x1234, 8, kSent), kTarget, false},
      {"other source", echo6Reply(0x1234, 7, kSent), addr6("fd00:2::3"), false},
      {"from ourselves", echo6Reply(0x1234, 7, kSent), kUs, false},
      // A raw socket on loopback sees our own request go by.
      {"our request itself", buildEcho6Request(0x1234, 7, kSent), kTarget, false},
      {"an IPv4 reply's type", [] { Bytes b = echo6Reply(0x1234, 7, kSent); b[0] = 0; return b; }(), kTarget, false},
      {"wrong nonce, first byte", echo6Reply(0x1234, 7, forged(0)), kTarget, false},
      {"wrong nonce, last byte", echo6Reply(0x1234, 7, forged(7)), kTarget, false},
      {"blanks changed", echo6Reply(0x1234, 7, forged(11)), kTarget, false},
      {"data cut short", echo6Reply(0x1234, 7, Bytes(kSent.begin(), kSent.end() - 1)), kTarget, false},
      {"data with more", echo6Reply(0x1234, 7, [] { Bytes b = kSent; b.push_back(' '); return b; }()), kTarget, false},
      {"no data", echo6Reply(0x1234, 7, {}), kTarget, false},
      {"shorter than a header", Bytes{129, 0, 0, 0, 0x12, 0x34, 0}, kTarget, false},
  };
  for (const Case& c : cases) {
    // The hop limit of 61 passed in must come back as the match's ttl. None of these cases may be
    // taken for an error.
    const EchoMatch match = matchIcmp6Message(c.message, c.source, 61, kKey);
    EXPECT_EQ(match.kind == EchoMatch::Kind::Reply, c.ours) << c.what;
    EXPECT_NE(match.kind, EchoMatch::Kind::Error) << c.what;
    if (c.ours) {
      EXPECT_EQ(match.status, 0u);
      EXPECT_EQ(match.ttl, 61);
      EXPECT_EQ(match.from6, kTarget);
      EXPECT_EQ(Bytes(match.data.begin(), match.data.end()), kSent);
    }
  }
}

TEST(Icmp6Packet, ErrorCountsOnlyWhenItQuotesOurRequest) {
  const Bytes request = buildEcho6Request(0x1234, 7, kSent);
  const Bytes ours = ipv6(kUs, kTarget, request);
  // A quote is matched on what it holds. The bare IPv6 and ICMPv6 headers still count, and so does
  // a quote that stops three bytes into the nonce. A quote with one differing byte, or one byte
  // beyond our request, does not count.
  const Bytes headerOnly(ours.begin(), ours.begin() + kIpv6HeaderSize + 8);
  const Bytes partOfNonce(ours.begin(), ours.begin() + kIpv6HeaderSize + 8 + 3);
  const Bytes forgedQuote = ipv6(kUs, kTarget, buildEcho6Request(0x1234, 7, forged(2)));
  const Bytes elsewhere = ipv6(kUs, addr6("fd00:9::9"), request);
  const Bytes otherProgram = ipv6(kUs, kTarget, buildEcho6Request(0x4321, 7, kSent));
  const Bytes earlier = ipv6(kUs, kTarget, buildEcho6Request(0x1234, 6, kSent));
  const Bytes quoteTooLong = ipv6(kUs, kTarget, [&] { Bytes b = request; b.push_back(' '); return b; }());
  const Bytes notIcmp6 = ipv6(kUs, kTarget, request, 17);
  // When the quote carries a fragment header, offset 0 still has our ICMPv6 header after it and is
  // accepted. A later offset is ignored.
  const Bytes firstFragment = ipv6(kUs, kTarget, fragment(0, request), kNextHeaderFragment);
  const Bytes laterFragment = ipv6(kUs, kTarget, fragment(185, request), kNextHeaderFragment);
  const Bytes ipv4Version = [&] { Bytes b = ours; b[0] = 0x45; return b; }();
  const Bytes cutInHeader(ours.begin(), ours.begin() + 30);

  struct Case {
    const char* what;
    Bytes message;
    int status;  // -1: not ours
  };
  // A status of -1 means the message is ignored. Each accepted error reports the router's address
  // and the hop limit of 63. Redirects and neighbour advertisements are ignored even when they
  // quote our request exactly.
  const Case cases[] = {
      {"hop limit exceeded", icmp6Error(3, 0, ours), 11013},
      {"reassembly time exceeded", icmp6Error(3, 1, ours), 11014},
      {"no route", icmp6Error(1, 0, ours), 11002},
      {"address unreachable, header only quoted", icmp6Error(1, 3, headerOnly), 11003},
      {"quote cut inside the nonce", icmp6Error(1, 3, partOfNonce), 11003},
      {"packet too big", icmp6Error(2, 0, ours), 11009},
      {"parameter problem", icmp6Error(4, 1, ours), 11015},
      {"first fragment quoted", icmp6Error(3, 0, firstFragment), 11013},
      {"later fragment quoted", icmp6Error(3, 0, laterFragment), -1},
      {"quote with a forged nonce", icmp6Error(1, 3, forgedQuote), -1},
      {"quote longer than our request", icmp6Error(1, 3, quoteTooLong), -1},
      {"another destination", icmp6Error(3, 0, elsewhere), -1},
      {"another program's identifier", icmp6Error(3, 0, otherProgram), -1},
      {"an earlier sequence", icmp6Error(3, 0, earlier), -1},
      {"not an ICMPv6 packet quoted", icmp6Error(3, 0, notIcmp6), -1},
      {"not an IPv6 header quoted", icmp6Error(3, 0, ipv4Version), -1},
      {"quoted header cut short", icmp6Error(3, 0, cutInHeader), -1},
      {"redirects are no answer", icmp6Error(137, 0, ours), -1},
      {"neither is a neighbour advertisement", icmp6Error(136, 0, ours), -1},
  };
  for (const Case& c : cases) {
    const EchoMatch match = matchIcmp6Message(c.message, kRouter, 63, kKey);
    EXPECT_EQ(match.kind == EchoMatch::Kind::Error ? static_cast<int>(match.status) : -1, c.status)
        << c.what;
    if (c.status != -1) {
      EXPECT_EQ(match.from6, kRouter) << c.what;
      EXPECT_EQ(match.ttl, 63) << c.what;
    }
  }
}

TEST(Icmp6Packet, QueuedErrorsOfAPingSocketAreMatchedToo) {
  const Bytes quoted = buildEcho6Request(0x1234, 7, kSent);
  // A queued error brings the quoted ICMPv6 message without an IPv6 header. Separately it gives
  // the destination sent to, the type and code, and the reporter. Type 1 code 3 gives 11003, as in
  // the raw case. A wrong destination, nonce byte or sequence is ignored.
  const EchoMatch error = matchQueuedIcmp6Error(quoted, kTarget, 1, 3, kRouter, kKey);
  EXPECT_EQ(error.kind, EchoMatch::Kind::Error);
  EXPECT_EQ(error.status, 11003u);
  EXPECT_EQ(error.from6, kRouter);
  EXPECT_EQ(matchQueuedIcmp6Error(quoted, kUs, 1, 3, kRouter, kKey).kind, EchoMatch::Kind::Ignore);
  EXPECT_EQ(matchQueuedIcmp6Error(buildEcho6Request(0x1234, 7, forged(0)), kTarget, 1, 3, kRouter, kKey).kind,
            EchoMatch::Kind::Ignore);
  EXPECT_EQ(matchQueuedIcmp6Error(buildEcho6Request(0x1234, 8, kSent), kTarget, 1, 3, kRouter, kKey).kind,
            EchoMatch::Kind::Ignore);
  // An IPv4 echo request's type in the quote is not our ICMPv6 request.
  Bytes ipv4Type = quoted;
  // 8 is the ICMPv4 echo request type; the quote must carry ICMPv6's 128.
  ipv4Type[0] = 8;
  EXPECT_EQ(matchQueuedIcmp6Error(ipv4Type, kTarget, 1, 3, kRouter, kKey).kind, EchoMatch::Kind::Ignore);
}

// The table README documents: every ICMPv6 complaint and the IPv4 status
// (and so the caption) it is shown as.
TEST(Icmp6ErrorMapping, EachComplaintMapsToTheNearestIpv4Status) {
  // Unassigned codes of type 1 or 3 fall back to host unreachable or transit TTL expiry. Any type
  // other than 1 to 4 gives a general failure. That includes ICMPv4 numbers such as 11 and 12, and
  // 128, the echo request.
  const std::vector<std::tuple<int, int, std::uint32_t>> cases = {
      {1, 0, IP_DEST_NET_UNREACHABLE},    // no route to destination
      {1, 1, IP_DEST_HOST_UNREACHABLE},   // administratively prohibited
      {1, 2, IP_DEST_NET_UNREACHABLE},    // beyond the scope of the source address
      {1, 3, IP_DEST_HOST_UNREACHABLE},   // address unreachable
      {1, 4, IP_DEST_PORT_UNREACHABLE},   // port unreachable
      {1, 5, IP_DEST_HOST_UNREACHABLE},   // source address failed policy
      {1, 6, IP_DEST_NET_UNREACHABLE},    // reject route
      {1, 7, IP_BAD_ROUTE},               // error in source routing header
      {1, 8, IP_PARAM_PROBLEM},           // headers too long
      {1, 9, IP_DEST_HOST_UNREACHABLE},   // a code not yet assigned
      {1, 255, IP_DEST_HOST_UNREACHABLE},
      {2, 0, IP_PACKET_TOO_BIG},
      {3, 0, IP_TTL_EXPIRED_TRANSIT},     // hop limit exceeded
      {3, 1, IP_TTL_EXPIRED_REASSEM},     // reassembly time exceeded
      {4, 0, IP_PARAM_PROBLEM},           // erroneous header field
      {4, 1, IP_PARAM_PROBLEM},           // unrecognised next header
      {4, 2, IP_PARAM_PROBLEM},           // unrecognised option
      // Numbers that mean something else for IPv4 must not be read that way.
      {3, 3, IP_TTL_EXPIRED_TRANSIT},
      {11, 0, IP_GENERAL_FAILURE},
      {12, 0, IP_GENERAL_FAILURE},
      {128, 0, IP_GENERAL_FAILURE},
      {0, 0, IP_GENERAL_FAILURE},
  };
  for (const auto& [type, code, status] : cases)
    EXPECT_EQ(statusForIcmp6Error(static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(code)),
              status)
        << type << '/' << code;
}

}  // namespace
