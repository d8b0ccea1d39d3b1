// Which received datagrams answer our echo request: replies and errors are
// matched by identifier, sequence, address and the nonce in our data,
// whatever else arrives.
#include "platform/icmp/IcmpErrorMapping.h"
#include "platform/icmp/IcmpPacket.h"
#include "platform/icmp/IpStatus.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

using namespace platform::icmp;
using Bytes = std::vector<std::uint8_t>;

// The address is returned in network byte order, as s_addr holds it. The parse result is not
// looked at, so only valid dotted text is passed in.
std::uint32_t addr(const char* dotted) {
  in_addr parsed{};
  ::inet_pton(AF_INET, dotted, &parsed);
  return parsed.s_addr;
}

Bytes ipv4(std::uint32_t source, std::uint32_t destination, const Bytes& payload, std::uint8_t ttl = 64) {
  // 0x45 is version 4 with a 20-byte header. The total length goes big-endian in bytes 2 and 3,
  // the TTL in byte 8 and the protocol in byte 9. Source and destination are copied at 12 and 16
  // without reordering, and the header checksum stays zero.
  Bytes packet(20, 0);
  packet[0] = 0x45;
  const auto total = static_cast<std::uint16_t>(20 + payload.size());
  packet[2] = static_cast<std::uint8_t>(total >> 8);
  packet[3] = static_cast<std::uint8_t>(total);
  packet[8] = ttl;
  packet[9] = kProtocolIcmp;
  std::memcpy(&packet[12], &source, 4);
  std::memcpy(&packet[16], &destination, 4);
  packet.insert(packet.end(), payload.begin(), payload.end());
  return packet;
}

Bytes echoReply(std::uint16_t id, std::uint16_t seq, const Bytes& data) {
  // Only the type changes; identifier, sequence and data stay as built.
  Bytes reply = buildEchoRequest(id, seq, data);
  reply[0] = icmp_type::EchoReply;
  return reply;
}

Bytes icmpError(std::uint8_t type, std::uint8_t code, const Bytes& quotedDatagram) {
  Bytes error(8, 0);
  error[0] = type;
  error[1] = code;
  error.insert(error.end(), quotedDatagram.begin(), quotedDatagram.end());
  return error;
}

const std::uint32_t kUs = addr("10.0.1.2");
const std::uint32_t kTarget = addr("10.0.2.2");
const std::uint32_t kRouter = addr("10.0.1.1");
// A twelve-byte request as the echo sends it: eight nonce bytes over the
// caller's blanks, then the four blanks left.
const Bytes kNonce = {0x9e, 0x41, 0x07, 0xd3, 0x5a, 0xc8, 0x12, 0x6f};
const Bytes kSent = dataWithNonce(Bytes(12, ' '), kNonce);
const EchoRequestKey kKey{0x1234, 7, kTarget, kSent};

// kSent with one byte changed: what a forger who guessed identifier and
// sequence but not the nonce would send.
Bytes forged(std::size_t at) {
  // Indexes 0 and 7 are the first and last nonce bytes, and 11 is a trailing blank.
  Bytes bytes = kSent;
  bytes[at] ^= 0x01;
  return bytes;
}

TEST(IcmpPacket, NonceTakesTheFirstBytesAndKeepsTheSize) {
  struct Case {
    std::size_t size;
    std::size_t nonceBytes;  // how many leading bytes carry the nonce
  };
  // A payload shorter than eight bytes is filled with as much of the nonce as fits, none at size
  // 0. From eight bytes up only the first eight change, so 1000 bytes keep 992 blanks. The size
  // never changes.
  for (const Case c : {Case{0, 0}, Case{3, 3}, Case{8, 8}, Case{32, 8}, Case{1000, 8}}) {
    const Bytes sent = dataWithNonce(Bytes(c.size, ' '), kNonce);
    ASSERT_EQ(sent.size(), c.size);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + static_cast<long>(c.nonceBytes)),
              Bytes(kNonce.begin(), kNonce.begin() + static_cast<long>(c.nonceBytes)))
        << c.size;
    EXPECT_EQ(Bytes(sent.begin() + static_cast<long>(c.nonceBytes), sent.end()),
              Bytes(c.size - c.nonceBytes, ' '))
        << c.size;
  }
}

TEST(IcmpPacket, ChecksumOfARequestVerifiesToZero) {
  // 8 header bytes plus 5 data bytes make 13. Identifier and sequence are big-endian, so byte 4 is
  // 0x12, the high byte, and byte 7 is 7, the low byte.
  const Bytes request = buildEchoRequest(0x1234, 7, Bytes(5, ' '));
  ASSERT_EQ(request.size(), 13u);
  EXPECT_EQ(request[0], icmp_type::EchoRequest);
  EXPECT_EQ(request[4], 0x12);
  EXPECT_EQ(request[7], 7);
  EXPECT_EQ(internetChecksum(request), 0);  // a correct checksum sums to all ones
  // The worked example of RFC 1071.
  EXPECT_EQ(internetChecksum(Bytes{0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7}),
            static_cast<std::uint16_t>(~0xddf2));
}

TEST(IcmpPacket, RawReplyCountsOnlyWhenIdentifierSequenceSourceAndDataAreOurs) {
  const Bytes data = kSent;
  struct Case {
    const char* what;
    Bytes packet;
    bool ours;
  };
  // A reply must come from the key's target with our identifier, sequence and type and exactly the
  // data sent. Blanks without the nonce fail even with identifier and sequence right. Three bytes
  // cannot hold an IP header.
  const Case cases[] = {
      {"ours", ipv4(kTarget, kUs, echoReply(0x1234, 7, data)), true},
      {"other identifier", ipv4(kTarget, kUs, echoReply(0x1235, 7, data)), false},
      {"other sequence", ipv4(kTarget, kUs, echoReply(0x1234, 8, data)), false},
      {"other source", ipv4(addr("10.0.2.3"), kUs, echoReply(0x1234, 7, data)), false},
      {"a request, not a reply", ipv4(kTarget, kUs, buildEchoRequest(0x1234, 7, data)), false},
      {"truncated", Bytes{0x45, 0, 0}, false},
      {"wrong nonce, first byte", ipv4(kTarget, kUs, echoReply(0x1234, 7, forged(0))), false},
      {"wrong nonce, last byte", ipv4(kTarget, kUs, echoReply(0x1234, 7, forged(7))), false},
      {"blanks changed", ipv4(kTarget, kUs, echoReply(0x1234, 7, forged(11))), false},
      {"blanks without the nonce", ipv4(kTarget, kUs, echoReply(0x1234, 7, Bytes(12, ' '))), false},
      {"data cut short", ipv4(kTarget, kUs, echoReply(0x1234, 7, Bytes(kSent.begin(), kSent.end() - 1))), false},
      {"data with more", ipv4(kTarget, kUs, echoReply(0x1234, 7, [] { Bytes b = kSent; b.push_back(' '); return b; }())), false},
      {"no data", ipv4(kTarget, kUs, echoReply(0x1234, 7, {})), false},
  };
  for (const Case& c : cases) {
    // The raw match reads the TTL from the IP header, which here is the helper's default of 64.
    const EchoMatch match = matchRawDatagram(c.packet, kKey);
    EXPECT_EQ(match.kind == EchoMatch::Kind::Reply, c.ours) << c.what;
    if (c.ours) {
      EXPECT_EQ(match.status, 0u);
      EXPECT_EQ(match.ttl, 64);
      EXPECT_EQ(Bytes(match.data.begin(), match.data.end()), data);
    }
  }
}

TEST(IcmpPacket, RawErrorCountsOnlyWhenItQuotesOurRequest) {
  const Bytes ours = ipv4(kUs, kTarget, buildEchoRequest(0x1234, 7, kSent));
  const Bytes forgedQuote = ipv4(kUs, kTarget, buildEchoRequest(0x1234, 7, forged(2)));
  // 28 bytes cover the 20-byte IP header and the 8-byte ICMP header, so 32 reach four bytes into
  // the nonce.
  const Bytes partOfNonce(ours.begin(), ours.begin() + 28 + 4);  // a quote cut inside the nonce
  const Bytes elsewhere = ipv4(kUs, addr("10.0.9.9"), buildEchoRequest(0x1234, 7, {}));
  const Bytes otherProgram = ipv4(kUs, kTarget, buildEchoRequest(0x4321, 7, {}));
  const Bytes earlier = ipv4(kUs, kTarget, buildEchoRequest(0x1234, 6, {}));
  const Bytes headerOnly(ours.begin(), ours.begin() + 28);  // what routers must quote at least

  auto status = [](const Bytes& packet) {
    const EchoMatch m = matchRawDatagram(packet, kKey);
    return m.kind == EchoMatch::Kind::Error ? static_cast<int>(m.status) : -1;
  };
  // Time exceeded 11/0 gives 11013 and host unreachable 3/1 gives 11003. A 24-byte quote stops
  // inside the ICMP header and is ignored. An accepted error names the router as its source.
  EXPECT_EQ(status(ipv4(kRouter, kUs, icmpError(11, 0, ours))), 11013);
  EXPECT_EQ(status(ipv4(kRouter, kUs, icmpError(3, 1, headerOnly))), 11003);
  EXPECT_EQ(status(ipv4(kRouter, kUs, icmpError(11, 0, elsewhere))), -1);
  EXPECT_EQ(status(ipv4(kRouter, kUs, icmpError(11, 0, otherProgram))), -1);
  EXPECT_EQ(status(ipv4(kRouter, kUs, icmpError(11, 0, earlier))), -1);
  EXPECT_EQ(status(ipv4(kRouter, kUs, icmpError(5, 0, ours))), -1);  // redirects are no answer
  EXPECT_EQ(status(ipv4(kRouter, kUs, icmpError(3, 1, forgedQuote))), -1);
  EXPECT_EQ(status(ipv4(kRouter, kUs, icmpError(3, 1, partOfNonce))), 11003);
  EXPECT_EQ(status(ipv4(kRouter, kUs, icmpError(3, 1, Bytes(ours.begin(), ours.begin() + 24)))), -1);
  EXPECT_EQ(matchRawDatagram(ipv4(kRouter, kUs, icmpError(11, 0, ours)), kKey).from, kRouter);
}

TEST(IcmpPacket, DatagramSocketRepliesAndQueuedErrorsAreMatchedToo) {
  // A datagram socket delivers the ICMP message without its IP header, with the source and TTL
  // passed separately. A wrong sequence, source or nonce byte is ignored.
  EXPECT_EQ(matchDatagram(echoReply(0x1234, 7, kSent), kTarget, 60, kKey).kind, EchoMatch::Kind::Reply);
  EXPECT_EQ(matchDatagram(echoReply(0x1234, 9, kSent), kTarget, 60, kKey).kind, EchoMatch::Kind::Ignore);
  EXPECT_EQ(matchDatagram(echoReply(0x1234, 7, kSent), kUs, 60, kKey).kind, EchoMatch::Kind::Ignore);
  EXPECT_EQ(matchDatagram(echoReply(0x1234, 7, forged(5)), kTarget, 60, kKey).kind, EchoMatch::Kind::Ignore);

  const Bytes quoted = buildEchoRequest(0x1234, 7, kSent);
  EXPECT_EQ(matchQueuedError(buildEchoRequest(0x1234, 7, forged(0)), kTarget, 3, 0, kRouter, kKey).kind,
            EchoMatch::Kind::Ignore);
  // A queued error is matched on the quote, the destination and the nonce as on a raw socket. Net
  // unreachable 3/0 gives 11002.
  const EchoMatch error = matchQueuedError(quoted, kTarget, 3, 0, kRouter, kKey);
  EXPECT_EQ(error.kind, EchoMatch::Kind::Error);
  EXPECT_EQ(error.status, 11002u);
  EXPECT_EQ(matchQueuedError(quoted, kUs, 3, 0, kRouter, kKey).kind, EchoMatch::Kind::Ignore);
  EXPECT_EQ(matchQueuedError(buildEchoRequest(0x1234, 8, {}), kTarget, 3, 0, kRouter, kKey).kind,
            EchoMatch::Kind::Ignore);
}

TEST(IcmpErrorMapping, ErrorsMapToTheIpStatusNumbers) {
  // The table maps IPv4 type and code pairs to status numbers. Then send errnos are mapped:
  // unreachable networks and hosts and oversize packets to their statuses, EACCES to a bad
  // destination, and EIO to a general failure.
  const std::vector<std::tuple<int, int, std::uint32_t>> cases = {
      {3, 0, 11002},  {3, 1, 11003},  {3, 2, 11004},  {3, 3, 11005},  {3, 4, 11009},
      {3, 5, 11012},  {3, 6, 11002},  {3, 7, 11003},  {3, 9, 11002},  {3, 10, 11003},
      {3, 13, 11003}, {11, 0, 11013}, {11, 1, 11014}, {12, 0, 11015}, {12, 2, 11015},
      {4, 0, 11016},  {42, 0, 11050}};
  for (const auto& [type, code, status] : cases)
    EXPECT_EQ(statusForIcmpError(static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(code)),
              status)
        << type << '/' << code;
  EXPECT_EQ(statusForErrno(ENETUNREACH), IP_DEST_NET_UNREACHABLE);
  EXPECT_EQ(statusForErrno(EHOSTUNREACH), IP_DEST_HOST_UNREACHABLE);
  EXPECT_EQ(statusForErrno(EMSGSIZE), IP_PACKET_TOO_BIG);
  EXPECT_EQ(statusForErrno(EACCES), IP_BAD_DESTINATION);
  EXPECT_EQ(statusForErrno(EIO), IP_GENERAL_FAILURE);
}

}  // namespace
