// Timed TCP connects as the system provides them, over the IPv4 and the IPv6
// loopback: a listening port and a closed one both answer, a port whose queue is full
// stays silent, and a connect started without waiting is answered later or
// given up like an echo's. Also what each connect error means as an IP status.
#include "platform/files/UniqueFd.h"
#include "platform/icmp/IpStatus.h"
#include "platform/icmp/PollEngine.h"
#include "platform/icmp/SystemNetworkApi.h"
#include "platform/icmp/TcpConnectStatus.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace platform::icmp;
using platform::files::UniqueFd;

std::uint32_t loopback() { return htonl(INADDR_LOOPBACK); }

SockaddrIn6 loopback6() {
  SockaddrIn6 address;
  address.sin6_addr.back() = 1;  // ::1
  return address;
}

// The loopback address of a family with a port, as bind and connect take it.
struct LoopbackAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;

  LoopbackAddress(int family, std::uint16_t port) {
    if (family == AF_INET6) {
      auto& at = reinterpret_cast<sockaddr_in6&>(storage);
      at.sin6_family = AF_INET6;
      at.sin6_port = htons(port);
      at.sin6_addr = in6addr_loopback;
      length = sizeof at;
    } else {
      auto& at = reinterpret_cast<sockaddr_in&>(storage);
      at.sin_family = AF_INET;
      at.sin_port = htons(port);
      at.sin_addr.s_addr = loopback();
      length = sizeof at;
    }
  }
  sockaddr* get() { return reinterpret_cast<sockaddr*>(&storage); }
  std::uint16_t port() const {
    return ntohs(storage.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(storage).sin6_port
                                               : reinterpret_cast<const sockaddr_in&>(storage).sin_port);
  }
};

// A TCP socket bound to a free loopback port of the family; listening when
// asked, with backlog as given.
struct LoopbackPort {
  UniqueFd fd;
  std::uint16_t port = 0;

  static LoopbackPort open(int family, std::optional<int> backlog) {
    LoopbackPort result;
    result.fd = UniqueFd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    LoopbackAddress at(family, 0);
    socklen_t length = at.length;
    if (::bind(result.fd.get(), at.get(), at.length) != 0 || ::getsockname(result.fd.get(), at.get(), &length) != 0)
      return result;
    if (backlog && ::listen(result.fd.get(), *backlog) != 0) return result;
    result.port = at.port();
    return result;
  }
};

// A listening port whose accept queue is full: the kernel drops further
// SYNs, so a connect there gets no answer (as behind a filtering firewall).
struct SilentPort {
  LoopbackPort listener;
  std::vector<UniqueFd> fillers;

  explicit SilentPort(int family) : listener(LoopbackPort::open(family, 0)) {
    // Two connects fill a queue of backlog 0; more makes sure.
    for (int i = 0; i < 3; ++i) {
      UniqueFd fd(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      LoopbackAddress to(family, listener.port);
      ::connect(fd.get(), to.get(), to.length);
      fillers.push_back(std::move(fd));
    }
  }
};

// Timed connects of either family: IPv4 ones through TcpConnectEcho on an
// ICMP handle, IPv6 ones through TcpConnectEcho6 on an ICMPv6 handle, each
// written in its own family's reply layout.
class TcpConnectEcho : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    WsaData data;
    api.WSAStartup(0x0101, data);
    handle = inet6() ? api.Icmp6CreateFile() : api.IcmpCreateFile();
  }

  bool inet6() const { return GetParam() == AF_INET6; }
  std::size_t statusAt() const { return inet6() ? echo6_reply::Status : echo_reply::Status; }
  std::size_t roundTripAt() const { return inet6() ? echo6_reply::RoundTripTime : echo_reply::RoundTripTime; }
  std::uint32_t recordSize() const { return inet6() ? echo6_reply::RecordSize : echo_reply::RecordSize; }

  // The family's call; to the unspecified address ("0.0.0.0", "::") when asked.
  std::uint32_t send(IcmpHandle on, std::uint16_t port, const IpOptionInformation* with, std::uint8_t* area,
                     std::uint32_t size, std::uint32_t timeoutMs, bool unspecified = false) {
    if (inet6())
      return api.TcpConnectEcho6(on, unspecified ? SockaddrIn6{} : loopback6(), port, with, area, size, timeoutMs);
    return api.TcpConnectEcho(on, unspecified ? 0 : loopback(), port, with, area, size, timeoutMs);
  }

  // The status written into the reply area, or none when the call reported
  // no reply.
  std::optional<std::uint32_t> connectTo(std::uint16_t port, std::uint32_t timeoutMs, bool unspecified = false) {
    reply.fill(0xAA);
    const std::uint32_t replies = send(handle, port, &options, reply.data(), reply.size(), timeoutMs, unspecified);
    if (replies == 0) {
      EXPECT_EQ(readLe32(reply.data() + statusAt()), IP_REQ_TIMED_OUT);
      return std::nullopt;
    }
    EXPECT_EQ(replies, 1u);
    return readLe32(reply.data() + statusAt());
  }

  // Whether the reply area names the loopback address of the family.
  bool repliedFromLoopback() const {
    if (!inet6()) return readLe32(reply.data() + echo_reply::Address) == loopback();
    const SockaddrIn6 expected = loopback6();
    return std::equal(expected.sin6_addr.begin(), expected.sin6_addr.end(), reply.begin() + echo6_reply::Address);
  }

  // The family's connect, started without waiting; replies gets its count.
  void start(std::uint16_t port, std::uint32_t timeoutMs, std::optional<std::uint32_t>& replies) {
    EchoCall call;
    call.handle = handle;
    call.inet6 = inet6();
    call.destination = loopback();
    call.destination6 = loopback6();
    call.tcpPort = port;
    call.options = &options;
    call.replyBuffer = reply.data();
    call.replySize = static_cast<std::uint32_t>(reply.size());
    call.timeoutMs = timeoutMs;
    api.startEcho(call, [&replies](std::uint32_t count) { replies = count; });
  }

  SystemNetworkApi api;
  IcmpHandle handle = 0;
  IpOptionInformation options{};
  std::array<std::uint8_t, 163> reply{};
};

TEST_P(TcpConnectEcho, ListeningAndClosedPortsBothAnswerWithSuccess) {
  const LoopbackPort listening = LoopbackPort::open(GetParam(), 8);
  const LoopbackPort closed = LoopbackPort::open(GetParam(), std::nullopt);  // bound, not listening: RST
  ASSERT_NE(listening.port, 0);
  ASSERT_NE(closed.port, 0);
  options.Ttl = 3;  // a hop limit the loopback never uses up
  for (const std::uint16_t port : {listening.port, closed.port}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(connectTo(port, 2000), std::optional<std::uint32_t>(IP_SUCCESS));
    EXPECT_TRUE(repliedFromLoopback());
    // Milliseconds on the loopback; the whole 0xAA filler would be far more.
    EXPECT_LT(readLe32(reply.data() + roundTripAt()), 2000u);
  }
}

TEST_P(TcpConnectEcho, SilentPortIsNoReplyAndAStartedConnectIsAnsweredFromTheEngine) {
  const SilentPort silent(GetParam());
  ASSERT_NE(silent.listener.port, 0);
  EXPECT_EQ(connectTo(silent.listener.port, 200), std::nullopt);
  std::optional<std::uint32_t> replies;
  start(silent.listener.port, 200, replies);
  EXPECT_EQ(replies, std::nullopt);  // out, not waited for
  while (!replies) pollEngine(*api.probeEngine(), ProbeEngine::Clock::now() + std::chrono::seconds(1));
  EXPECT_EQ(*replies, 0u);
  EXPECT_EQ(readLe32(reply.data() + statusAt()), IP_REQ_TIMED_OUT);
}

TEST_P(TcpConnectEcho, GivingUpEndsTheConnectAndASecondOneMeanwhileIsTurnedAway) {
  const SilentPort silent(GetParam());
  // A minute's timeout: only giving up ends this one early.
  std::optional<std::uint32_t> replies;
  start(silent.listener.port, 60000, replies);
  std::array<std::uint8_t, 163> other{};
  EXPECT_EQ(send(handle, silent.listener.port, nullptr, other.data(), other.size(), 10), 0u);
  EXPECT_FALSE(api.IcmpCloseHandle(handle));  // still out: the handle stays
  EXPECT_EQ(replies, std::nullopt);
  EXPECT_TRUE(api.IcmpAbandonEcho(handle));
  EXPECT_EQ(replies, std::optional<std::uint32_t>(0));
  EXPECT_FALSE(api.IcmpAbandonEcho(handle));  // nothing waits any more
  EXPECT_TRUE(api.IcmpCloseHandle(handle));
}

TEST_P(TcpConnectEcho, NoDestinationUnknownHandleAndSmallReplyAreaAreRefused) {
  EXPECT_EQ(connectTo(80, 100, true), std::optional<std::uint32_t>(IP_BAD_DESTINATION));
  // One byte short of the family's record.
  std::vector<std::uint8_t> small(recordSize() - 1);
  EXPECT_EQ(send(handle, 80, nullptr, small.data(), static_cast<std::uint32_t>(small.size()), 100), 0u);
  EXPECT_EQ(api.lastError(), static_cast<int>(IP_BUF_TOO_SMALL));
  EXPECT_EQ(send(handle + 1, 80, nullptr, reply.data(), reply.size(), 100), 0u);
  EXPECT_EQ(api.lastError(), 6);  // ERROR_INVALID_HANDLE
}

INSTANTIATE_TEST_SUITE_P(Families, TcpConnectEcho, ::testing::Values(AF_INET, AF_INET6),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == AF_INET6 ? "Inet6" : "Inet");
                         });

// A service that knows nothing of TCP over IPv6 answers General Failure in
// the IPv6 layout, so the cycle shows a failure, not a stale reply.
TEST(TcpConnectEcho6Default, AnswersGeneralFailureInTheIpv6Layout) {
  struct NoTcpNetwork final : NetworkApi {
    int WSAStartup(std::uint16_t, WsaData&) override { return 0; }
    int WSACleanup() override { return 0; }
    std::optional<HostEntry> gethostbyname(const char*) override { return std::nullopt; }
    int gethostname(char*, int) override { return -1; }
    IcmpHandle IcmpCreateFile() override { return 1; }
    std::uint32_t IcmpSendEcho(IcmpHandle, std::uint32_t, const void*, std::uint16_t, const IpOptionInformation*,
                               void*, std::uint32_t, std::uint32_t) override {
      return 0;
    }
    bool IcmpCloseHandle(IcmpHandle) override { return true; }
  } network;
  std::array<std::uint8_t, 163> reply{};
  reply.fill(0xAA);
  EXPECT_EQ(network.TcpConnectEcho6(1, loopback6(), 80, nullptr, reply.data(), reply.size(), 100), 1u);
  EXPECT_EQ(readLe32(reply.data() + echo6_reply::Status), IP_GENERAL_FAILURE);
  EXPECT_EQ(readLe32(reply.data() + echo6_reply::RoundTripTime), 0u);
  std::array<std::uint8_t, echo6_reply::RecordSize - 1> small{};
  EXPECT_EQ(network.TcpConnectEcho6(1, loopback6(), 80, nullptr, small.data(), small.size(), 100), 0u);
}

TEST(TcpConnectStatus, ConnectErrorsMapToTheNearestIpStatus) {
  struct Case {
    int error;
    std::optional<std::uint32_t> inet;
    std::optional<std::uint32_t> inet6;
  };
  const std::vector<Case> cases = {
      {0, IP_SUCCESS, IP_SUCCESS},
      {ECONNREFUSED, IP_SUCCESS, IP_SUCCESS},
      {ETIMEDOUT, std::nullopt, std::nullopt},
      {ENETUNREACH, IP_DEST_NET_UNREACHABLE, IP_DEST_NET_UNREACHABLE},
      {ENETDOWN, IP_DEST_NET_UNREACHABLE, IP_DEST_NET_UNREACHABLE},
      {EHOSTUNREACH, IP_DEST_HOST_UNREACHABLE, IP_DEST_HOST_UNREACHABLE},
      {EHOSTDOWN, IP_DEST_HOST_UNREACHABLE, IP_DEST_HOST_UNREACHABLE},
      {ENOPROTOOPT, IP_DEST_PROT_UNREACHABLE, IP_DEST_PROT_UNREACHABLE},
      {EMSGSIZE, IP_PACKET_TOO_BIG, IP_PACKET_TOO_BIG},
      {ENOBUFS, IP_NO_RESOURCES, IP_NO_RESOURCES},
      {EADDRNOTAVAIL, IP_BAD_DESTINATION, IP_BAD_DESTINATION},
      // Over IPv6 the kernel's answer to an ICMPv6 refusal (prohibited,
      // policy, reject route) or a "prohibit" route.
      {EACCES, IP_BAD_DESTINATION, IP_DEST_HOST_UNREACHABLE},
      {EPERM, IP_GENERAL_FAILURE, IP_GENERAL_FAILURE},
      {ECONNRESET, IP_GENERAL_FAILURE, IP_GENERAL_FAILURE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(statusForConnectResult(c.error), c.inet) << c.error;
    EXPECT_EQ(statusForConnectResult(c.error, true), c.inet6) << c.error << " over IPv6";
  }
}

}  // namespace
