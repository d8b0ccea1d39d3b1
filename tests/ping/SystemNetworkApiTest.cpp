// The Winsock calls as this system provides them: start-up counting and
// version negotiation, lookups, and the ICMP handle rules that keep echoes
// apart.
#include "platform/icmp/IpStatus.h"
#include "platform/icmp/SystemNetworkApi.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <climits>

namespace {

using namespace platform::icmp;

// Asking for 0x0101 gets exactly that version. 0x0303 is above the highest on offer (0x0202), so
// it is answered with 0x0202. Asking for 0 fails with 10092, clears wVersion and is not counted,
// so the count ends at 2.
TEST(SystemNetworkApi, StartUpNegotiatesTheVersionAndCountsStartUps) {
  SystemNetworkApi api;
  WsaData data;
  EXPECT_EQ(api.WSAStartup(0x0101, data), 0);
  EXPECT_EQ(data.wVersion, 0x0101);
  EXPECT_EQ(data.wHighVersion, 0x0202);
  EXPECT_EQ(data.iMaxSockets, 32767);
  EXPECT_EQ(api.WSAStartup(0x0303, data), 0);
  EXPECT_EQ(data.wVersion, 0x0202);
  EXPECT_EQ(api.WSAStartup(0x0000, data), 10092);
  EXPECT_EQ(data.wVersion, 0);
  EXPECT_EQ(api.startupCount(), 2);
  // Each counted start-up needs its own cleanup; the third call finds none left, returns -1 and
  // leaves 10093 as the last error.
  EXPECT_EQ(api.WSACleanup(), 0);
  EXPECT_EQ(api.WSACleanup(), 0);
  EXPECT_EQ(api.WSACleanup(), -1);
  EXPECT_EQ(api.lastError(), 10093);
}

TEST(SystemNetworkApi, LookupsNeedAStartUp) {
  SystemNetworkApi api;
  std::array<char, 64> name{};
  // With no start-up yet, both the lookup and the local name query fail.
  EXPECT_FALSE(api.gethostbyname("127.0.0.1"));
  EXPECT_EQ(api.gethostname(name.data(), 64), -1);
  WsaData data;
  api.WSAStartup(0x0202, data);
  const auto entry = api.gethostbyname("127.0.0.1");
  ASSERT_TRUE(entry);
  // A dotted literal resolves to itself as a single address, kept as four bytes in written order.
  ASSERT_EQ(entry->h_addr_list.size(), 1u);
  EXPECT_EQ(entry->h_addr_list[0], (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
  // 300 does not fit in a byte, so this literal fails instead of wrapping.
  EXPECT_FALSE(api.gethostbyname("300.1.1.1"));
}

TEST(SystemNetworkApi, LocalNameComesBackWhenItFitsAndTheEmptyNameResolvesToIt) {
  SystemNetworkApi api;
  WsaData data;
  api.WSAStartup(0x0202, data);
  // HOST_NAME_MAX + 1 leaves room for the terminator, so the system's own answer can serve as the
  // expected name.
  std::array<char, HOST_NAME_MAX + 1> expected{};
  ASSERT_EQ(::gethostname(expected.data(), expected.size()), 0);
  std::array<char, 256> name{};
  ASSERT_EQ(api.gethostname(name.data(), static_cast<int>(name.size())), 0);
  EXPECT_STREQ(name.data(), expected.data());
  // A one-byte area holds only the terminator, so a non-empty name does not fit and the call
  // fails.
  EXPECT_EQ(api.gethostname(name.data(), 1), -1);
  EXPECT_TRUE(api.gethostbyname(""));
}

TEST(SystemNetworkApi, EchoOnAnUnknownHandleSendsNothing) {
  SystemNetworkApi api;
  std::array<std::uint8_t, 163> reply{};
  IpOptionInformation options;
  // No handle was ever created on this api, so 42 is unknown: the echo reports no reply, and
  // closing it fails.
  EXPECT_EQ(api.IcmpSendEcho(42, inet_addr("127.0.0.1"), "x", 1, &options, reply.data(), 163, 100), 0u);
  EXPECT_FALSE(api.IcmpCloseHandle(42));
}

TEST(SystemNetworkApi, ReplyAreaTooSmallForTheRecordIsRefused) {
  SystemNetworkApi api;
  const IcmpHandle handle = api.IcmpCreateFile();
  std::array<std::uint8_t, 27> reply{};
  IpOptionInformation options;
  // 27 bytes is less than an IPv4 reply record. Nothing is written, no reply is counted, and the
  // reason is left as the last error.
  EXPECT_EQ(api.IcmpSendEcho(handle, inet_addr("127.0.0.1"), "x", 1, &options, reply.data(), 27, 100), 0u);
  EXPECT_EQ(api.lastError(), IP_BUF_TOO_SMALL);
  api.IcmpCloseHandle(handle);
}

TEST(SystemNetworkApi, Ipv6LookupsGiveIpv6AddressesOnly) {
  SystemNetworkApi api;
  std::vector<SockaddrIn6> found;
  EXPECT_NE(api.getaddrinfo("::1", found), 0);  // no start-up yet
  WsaData data;
  api.WSAStartup(0x0202, data);
  ASSERT_EQ(api.getaddrinfo("::1", found), 0);
  ASSERT_EQ(found.size(), 1u);
  // ::1 is fifteen zero bytes followed by a final byte of 1.
  Ipv6Address loopback{};
  loopback[15] = 1;
  EXPECT_EQ(found[0].sin6_addr, loopback);
  // A link-local literal keeps the interface it names.
  ASSERT_EQ(api.getaddrinfo("fe80::1%lo", found), 0);
  ASSERT_EQ(found.size(), 1u);
  // The scope id must equal the system's own index for the lo interface.
  EXPECT_EQ(found[0].sin6_scope_id, ::if_nametoindex("lo"));
  // IPv4 literals are no IPv6 address (no mapped ::ffff:a.b.c.d made up),
  // and the failure leaves nothing behind.
  EXPECT_NE(api.getaddrinfo("127.0.0.1", found), 0);
  EXPECT_TRUE(found.empty());
  // Nine groups are one more than an IPv6 address holds, so the literal is refused.
  EXPECT_NE(api.getaddrinfo("1:2:3:4:5:6:7:8:9", found), 0);
}

TEST(SystemNetworkApi, EachFamilysEchoRefusesTheOthersHandleAndBadArguments) {
  SystemNetworkApi api;
  std::array<std::uint8_t, 163> reply{};
  IpOptionInformation options;
  SockaddrIn6 loopback;
  loopback.sin6_addr[15] = 1;
  const IcmpHandle inet = api.IcmpCreateFile();
  const IcmpHandle inet6 = api.Icmp6CreateFile();
  // Using the wrong family's handle still counts as one reply, whose status IP_BAD_REQ is written
  // in the calling family's layout. The never-issued handle at the end, by contrast, gets no reply
  // at all.
  EXPECT_EQ(api.Icmp6SendEcho2(inet, {}, loopback, "x", 1, &options, reply.data(), 163, 100), 1u);
  EXPECT_EQ(readLe32(&reply[echo6_reply::Status]), IP_BAD_REQ);
  // Refilling with 0xAA keeps the IPv6 status just written from passing as the IPv4 status read
  // next.
  reply.fill(0xAA);
  EXPECT_EQ(api.IcmpSendEcho(inet6, inet_addr("127.0.0.1"), "x", 1, &options, reply.data(), 163, 100), 1u);
  EXPECT_EQ(readLe32(&reply[echo_reply::Status]), IP_BAD_REQ);
  // "::" names no host, a source of our choosing is not honoured, and the
  // area must hold the IPv6 record (36 bytes, longer than the IPv4 one).
  EXPECT_EQ(api.Icmp6SendEcho2(inet6, {}, {}, "x", 1, &options, reply.data(), 163, 100), 1u);
  EXPECT_EQ(readLe32(&reply[echo6_reply::Status]), IP_BAD_DESTINATION);
  EXPECT_EQ(api.Icmp6SendEcho2(inet6, loopback, loopback, "x", 1, &options, reply.data(), 163, 100), 1u);
  EXPECT_EQ(readLe32(&reply[echo6_reply::Status]), IP_BAD_REQ);
  // 35 bytes is one short of the 36-byte IPv6 record, so this call counts no reply.
  EXPECT_EQ(api.Icmp6SendEcho2(inet6, {}, loopback, "x", 1, &options, reply.data(), 35, 100), 0u);
  EXPECT_EQ(api.lastError(), IP_BUF_TOO_SMALL);
  // Handle 77 was never issued by this api.
  EXPECT_EQ(api.Icmp6SendEcho2(77, {}, loopback, "x", 1, &options, reply.data(), 163, 100), 0u);
  // Both handles were created and have nothing outstanding, so each one closes.
  EXPECT_TRUE(api.IcmpCloseHandle(inet));
  EXPECT_TRUE(api.IcmpCloseHandle(inet6));
}

}  // namespace
