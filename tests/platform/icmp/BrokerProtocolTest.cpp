// What velmora-icmp-helper reads from its caller and what the caller reads
// back: only the exact records are taken, everything else is refused whole,
// and no destination a ping socket would refuse to a user gets through.
#include "platform/icmp/BrokerProtocol.h"
#include "platform/icmp/BrokerRateLimit.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace platform::icmp::broker;

// Fills only the first four of the 16 address bytes and leaves the rest zero. Text that inet_pton
// cannot read fails the test.
std::array<std::uint8_t, 16> inet(const char* text) {
  std::array<std::uint8_t, 16> address{};
  EXPECT_EQ(::inet_pton(AF_INET, text, address.data()), 1) << text;
  return address;
}

std::array<std::uint8_t, 16> inet6(const char* text) {
  std::array<std::uint8_t, 16> address{};
  EXPECT_EQ(::inet_pton(AF_INET6, text, address.data()), 1) << text;
  return address;
}

// A request that parses as it is; each test changes only the fields it is about.
ProbeRequest echoTo(const std::array<std::uint8_t, 16>& destination, Family family = Family::Inet) {
  ProbeRequest request;
  request.family = family;
  request.ttl = 64;
  request.requestId = 7;
  request.sequence = 0x1234;
  request.payloadSize = 32;
  request.timeoutMs = 1000;
  request.destination = destination;
  request.fill = ' ';
  return request;
}

// Copies encodeRequest's bytes into a vector so that cases can cut, extend or alter them.
std::vector<std::uint8_t> encoded(const ProbeRequest& request) {
  const auto bytes = encodeRequest(request);
  return {bytes.begin(), bytes.end()};
}

// Each field is taken at both ends of its range: TTL 1 and 255, payload 0 and kMaxPayload, timeout
// 1 and kMaxTimeoutMs, and the largest request number. Only the IPv6 request carries a scope.
TEST(BrokerProtocol, RequestsRoundTripAtTheirLimits) {
  std::vector<ProbeRequest> requests = {echoTo(inet("127.0.0.1")), echoTo(inet6("fe80::1"), Family::Inet6)};
  requests[0].ttl = 1;
  requests[0].payloadSize = 0;
  requests[0].timeoutMs = 1;
  requests[1].ttl = 255;
  requests[1].payloadSize = kMaxPayload;
  requests[1].timeoutMs = kMaxTimeoutMs;
  requests[1].scopeId = 3;
  requests[1].requestId = 0xFFFFFFFF;
  for (const ProbeRequest& request : requests) {
    // Seeded with a reason other than None, so the test proves that a successful parse resets it.
    Refusal why = Refusal::RateLimited;
    const auto parsed = parseRequest(encoded(request), why);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, request);
    EXPECT_EQ(why, Refusal::None);
  }
}

// Each case changes one thing about a good request; none may parse, and the
// reason says whether it was the form or the destination.
TEST(BrokerProtocol, AnythingButTheExactRecordIsRefused) {
  const std::vector<std::uint8_t> good = encoded(echoTo(inet("10.77.2.2")));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    Refusal why;
  };
  // Copies the good record and replaces the byte at one offset.
  const auto changed = [&](std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> bytes = good;
    bytes[at] = value;
    return bytes;
  };
  // The caller's own IPv4 header after the record, with a forged source.
  std::vector<std::uint8_t> withHeader = good;
  // Appended after a complete record. Because the record size is exact, these 20 extra bytes alone
  // make it Malformed, whatever they hold.
  const std::uint8_t header[20] = {0x45, 0, 0, 28, 0, 0, 0x40, 0, 64, 1, 0, 0, 8, 8, 8, 8, 10, 77, 2, 2};
  withHeader.insert(withHeader.end(), std::begin(header), std::end(header));
  ProbeRequest sixWithScope = echoTo(inet("10.77.2.2"));
  sixWithScope.scopeId = 1;
  // The offsets used here place the version at byte 0, the kind at 1, the family at 2, the TTL at
  // 3, the request number at 4–7, the payload size at 10–11 and the timeout at 12–15. The most
  // significant byte comes first, since a 1 in byte 12 alone exceeds the limit. Byte 20 lies past
  // an IPv4 destination and must be zero. Only the last two cases are well formed; they are
  // refused as BadDestination, so the reason separates form from address.
  const std::vector<Case> cases = {
      {"empty", {}, Refusal::Malformed},
      {"one byte short", std::vector<std::uint8_t>(good.begin(), good.end() - 1), Refusal::Malformed},
      {"a caller's IP header appended", withHeader, Refusal::Malformed},
      {"the old handover text", {'V', 'L', 'M', 'R', 'A', 'W', '1', ' ', 'i', 'n', 'e', 't', '\n'}, Refusal::Malformed},
      {"next version", changed(0, 2), Refusal::Malformed},
      {"path probe (not yet)", changed(1, 2), Refusal::Malformed},
      {"kind 0", changed(1, 0), Refusal::Malformed},
      {"family 5", changed(2, 5), Refusal::Malformed},
      {"TTL 0", changed(3, 0), Refusal::Malformed},
      {"request number 0", [&] { auto b = good; b[4] = b[5] = b[6] = b[7] = 0; return b; }(), Refusal::Malformed},
      {"payload over the limit", [&] { auto b = good; b[10] = 0xFF; b[11] = 0xE4; return b; }(), Refusal::Malformed},
      {"timeout 0", [&] { auto b = good; b[12] = b[13] = b[14] = b[15] = 0; return b; }(), Refusal::Malformed},
      {"timeout over the limit", changed(12, 1), Refusal::Malformed},
      {"a second address behind the IPv4 one", changed(20, 8), Refusal::Malformed},
      {"a scope on IPv4", encoded(sixWithScope), Refusal::Malformed},
      {"reserved byte 37", changed(37, 1), Refusal::Malformed},
      {"reserved byte 39", changed(39, 0x80), Refusal::Malformed},
      {"limited broadcast", encoded(echoTo(inet("255.255.255.255"))), Refusal::BadDestination},
      {"multicast", encoded(echoTo(inet("224.0.0.1"))), Refusal::BadDestination},
  };
  for (const Case& c : cases) {
    // Reset for each case, so a reason left over from the previous case cannot pass.
    Refusal why = Refusal::None;
    EXPECT_FALSE(parseRequest(c.bytes, why)) << c.what;
    EXPECT_EQ(why, c.why) << c.what;
  }
}

TEST(BrokerProtocol, OnlyUnicastDestinationsAreAllowed) {
  struct Case {
    const char* address;
    bool allowed;
  };
  const std::vector<Case> inetCases = {
      {"127.0.0.1", true},      {"10.77.2.2", true},        {"1.0.0.0", true},
      {"223.255.255.255", true}, {"0.0.0.0", false},        {"0.1.2.3", false},
      {"224.0.0.1", false},     {"239.255.255.250", false}, {"240.0.0.1", false},
      {"255.255.255.255", false},
  };
  for (const Case& c : inetCases) EXPECT_EQ(destinationAllowed(Family::Inet, inet(c.address)), c.allowed) << c.address;
  // IPv6 refuses the unspecified address, ff00::/8 multicast and every IPv4-mapped address, even
  // one that maps a unicast host. Loopback and link-local addresses pass.
  const std::vector<Case> inet6Cases = {
      {"::1", true},   {"fd77:2::2", true},   {"fe80::1", true},          {"2001:db8::1", true},
      {"::", false},   {"ff02::1", false},    {"ff05::1:3", false},       {"::ffff:10.77.2.2", false},
      {"::ffff:255.255.255.255", false},
  };
  for (const Case& c : inet6Cases) EXPECT_EQ(destinationAllowed(Family::Inet6, inet6(c.address)), c.allowed) << c.address;
}

TEST(BrokerProtocol, AnswersAndHelloRoundTripAndRefuseStrayBytes) {
  ProbeAnswer reply;
  reply.kind = AnswerKind::Reply;
  reply.family = Family::Inet6;
  reply.ttl = 63;
  reply.requestId = 0x01020304;
  reply.roundTripUs = 123456;
  reply.from = inet6("fd77:2::2");
  reply.nonce = {1, 2, 3, 4, 5, 6, 7, 8};
  ProbeAnswer refused;
  refused.kind = AnswerKind::Refused;
  refused.refusal = Refusal::RateLimited;
  refused.requestId = 9;
  refused.status = 11006;
  // Each answer must round-trip exactly; one extra byte, or a nonzero last reserved byte, makes it
  // unparseable.
  for (const ProbeAnswer& answer : {reply, refused}) {
    const auto bytes = encodeAnswer(answer);
    EXPECT_EQ(parseAnswer(bytes), answer);
    auto longer = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    longer.push_back(0);
    EXPECT_FALSE(parseAnswer(longer));
    auto reserved = bytes;
    reserved[kAnswerSize - 1] = 1;
    EXPECT_FALSE(parseAnswer(reserved));
  }
  // A refusal without its reason, or a reply with one, is nobody's answer.
  auto reasonless = encodeAnswer(refused);
  // Byte 40 holds the refusal reason: a zero there in a Refused answer, or a nonzero in a Reply,
  // is refused.
  reasonless[40] = 0;
  EXPECT_FALSE(parseAnswer(reasonless));
  auto replyWithReason = encodeAnswer(reply);
  replyWithReason[40] = 1;
  EXPECT_FALSE(parseAnswer(replyWithReason));

  const Hello hello{true, false, 0, 1};
  EXPECT_EQ(parseHello(encodeHello(hello)), hello);
  // Hello and answer records do not parse as each other, so a message of the wrong kind is caught.
  EXPECT_FALSE(parseHello(encodeAnswer(reply)));
  EXPECT_FALSE(parseAnswer(encodeHello(hello)));
}

TEST(BrokerProtocol, PayloadIsTheNonceThenTheFill) {
  const std::array<std::uint8_t, kNonceSize> nonce = {1, 2, 3, 4, 5, 6, 7, 8};
  // Ten bytes are the eight nonce bytes followed by two fill bytes; three bytes keep only the
  // nonce's first three.
  EXPECT_EQ(payloadOf(10, ' ', nonce), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, ' ', ' '}));
  EXPECT_EQ(payloadOf(3, ' ', nonce), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(payloadOf(0, ' ', nonce).empty());
}

TEST(BrokerRateLimit, ABurstThenOnePerInterval) {
  using Clock = BrokerRateLimit::Clock;
  const Clock::time_point start{};
  BrokerRateLimit limit(start);
  // A fresh limiter allows kBurst takes at once, and the next take in the same instant fails.
  for (int i = 0; i < BrokerRateLimit::kBurst; ++i) EXPECT_TRUE(limit.take(start)) << i;
  EXPECT_FALSE(limit.take(start));
  // Part of an interval earns nothing, and is not lost either.
  const auto partly = start + BrokerRateLimit::kInterval * 2 / 3;
  EXPECT_FALSE(limit.take(partly));
  const auto one = start + BrokerRateLimit::kInterval;
  EXPECT_TRUE(limit.take(one));
  EXPECT_FALSE(limit.take(one));
  // A flood at twice the rate gets half through.
  int passed = 0;
  // Takes come every half interval, and each second one completes an interval, so 100 of the 200
  // pass.
  for (int i = 1; i <= 200; ++i) passed += limit.take(one + BrokerRateLimit::kInterval * i / 2) ? 1 : 0;
  EXPECT_EQ(passed, 100);
  // A long pause refills the burst, and no more than it.
  const auto later = one + std::chrono::hours(1);
  // After an hour the tokens are capped at kBurst.
  for (int i = 0; i < BrokerRateLimit::kBurst; ++i) EXPECT_TRUE(limit.take(later)) << i;
  EXPECT_FALSE(limit.take(later));
}

TEST(BrokerProtocol, HelperArgumentsTakeOneSocketAndDistinctFamilies) {
  std::string error;
  const std::vector<std::string_view> good = {"--socket-fd", "3", "--family", "inet", "--family", "inet6"};
  const auto request = parseHelperArguments(good, error);
  ASSERT_TRUE(request) << error;
  EXPECT_EQ(request->socketFd, 3);
  EXPECT_EQ(request->families, (std::vector<Family>{Family::Inet, Family::Inet6}));

  // Refused: a missing socket or family, descriptor 2, a negative value, trailing characters, an
  // empty or int-overflowing number, a repeated option or family, an unknown family, a missing
  // value, an unknown flag, and the = form.
  const std::vector<std::vector<std::string_view>> refused = {
      {},
      {"--socket-fd", "3"},
      {"--family", "inet"},
      {"--socket-fd", "2", "--family", "inet"},    // a standard stream
      {"--socket-fd", "-4", "--family", "inet"},
      {"--socket-fd", "3x", "--family", "inet"},
      {"--socket-fd", "", "--family", "inet"},
      {"--socket-fd", "99999999999", "--family", "inet"},
      {"--socket-fd", "3", "--socket-fd", "4", "--family", "inet"},
      {"--socket-fd", "3", "--family", "inet", "--family", "inet"},
      {"--socket-fd", "3", "--family", "unix"},
      {"--socket-fd", "3", "--family"},
      {"--socket-fd", "3", "--family", "inet", "--verbose"},
      {"--socket-fd=3", "--family", "inet"},
  };
  for (const auto& args : refused) {
    std::string why;
    EXPECT_FALSE(parseHelperArguments(args, why)) << args.size();
    // Every refusal must also fill in why.
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
