// Timed TCP connects as the system provides them, over the loopback: a
// listening port and a closed one both answer, a port whose queue is full
// stays silent, and the wait serves events and can be given up like an
// echo's. Also what each connect error means as an IP status.
#include "platform/files/UniqueFd.h"
#include "platform/icmp/IpStatus.h"
#include "platform/icmp/SystemNetworkApi.h"
#include "platform/icmp/TcpConnectTimer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <optional>
#include <vector>

namespace {

using namespace platform::icmp;
using platform::files::UniqueFd;

std::uint32_t loopback() { return htonl(INADDR_LOOPBACK); }

// A TCP socket bound to a free loopback port; listening when asked, with
// backlog as given.
struct LoopbackPort {
  UniqueFd fd;
  std::uint16_t port = 0;

  static LoopbackPort open(std::optional<int> backlog) {
    LoopbackPort result;
    result.fd = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = loopback();
    socklen_t length = sizeof at;
    if (::bind(result.fd.get(), reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::getsockname(result.fd.get(), reinterpret_cast<sockaddr*>(&at), &length) != 0)
      return result;
    if (backlog && ::listen(result.fd.get(), *backlog) != 0) return result;
    result.port = ntohs(at.sin_port);
    return result;
  }
};

// A listening port whose accept queue is full: the kernel drops further
// SYNs, so a connect there gets no answer (as behind a filtering firewall).
struct SilentPort {
  LoopbackPort listener = LoopbackPort::open(0);
  std::vector<UniqueFd> fillers;

  SilentPort() {
    // Two connects fill a queue of backlog 0; more makes sure.
    for (int i = 0; i < 3; ++i) {
      UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(listener.port);
      to.sin_addr.s_addr = loopback();
      ::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to);
      fillers.push_back(std::move(fd));
    }
  }
};

class TcpConnectEcho : public ::testing::Test {
 protected:
  void SetUp() override {
    WsaData data;
    api.WSAStartup(0x0101, data);
    handle = api.IcmpCreateFile();
  }

  // The status and round trip written into the reply area, or none when the
  // call reported no reply.
  std::optional<std::uint32_t> connectTo(std::uint16_t port, std::uint32_t timeoutMs,
                                         std::uint32_t destination = loopback()) {
    reply.fill(0xAA);
    const std::uint32_t replies =
        api.TcpConnectEcho(handle, destination, port, &options, reply.data(), reply.size(), timeoutMs);
    if (replies == 0) {
      EXPECT_EQ(readLe32(reply.data() + echo_reply::Status), IP_REQ_TIMED_OUT);
      return std::nullopt;
    }
    EXPECT_EQ(replies, 1u);
    return readLe32(reply.data() + echo_reply::Status);
  }

  int served = 0;
  SystemNetworkApi api{[this] {
    ++served;
    if (whileWaiting) whileWaiting();
  }};
  std::function<void()> whileWaiting;
  IcmpHandle handle = 0;
  IpOptionInformation options{};
  std::array<std::uint8_t, 163> reply{};
};

TEST_F(TcpConnectEcho, ListeningAndClosedPortsBothAnswerWithSuccess) {
  const LoopbackPort listening = LoopbackPort::open(8);
  const LoopbackPort closed = LoopbackPort::open(std::nullopt);  // bound, not listening: RST
  ASSERT_NE(listening.port, 0);
  ASSERT_NE(closed.port, 0);
  for (const std::uint16_t port : {listening.port, closed.port}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(connectTo(port, 2000), std::optional<std::uint32_t>(IP_SUCCESS));
    EXPECT_EQ(readLe32(reply.data() + echo_reply::Address), loopback());
    // Milliseconds on the loopback; the whole 0xAA filler would be far more.
    EXPECT_LT(readLe32(reply.data() + echo_reply::RoundTripTime), 2000u);
  }
}

TEST_F(TcpConnectEcho, SilentPortIsNoReplyAndTheWaitServesEvents) {
  const SilentPort silent;
  ASSERT_NE(silent.listener.port, 0);
  EXPECT_EQ(connectTo(silent.listener.port, 200), std::nullopt);
  EXPECT_GT(served, 0);
}

TEST_F(TcpConnectEcho, GivingUpEndsTheWaitAndASecondConnectMeanwhileIsTurnedAway) {
  const SilentPort silent;
  std::optional<std::uint32_t> nested = 0;
  bool done = false;
  whileWaiting = [&] {
    // A wait that went on after being given up would serve events again.
    ASSERT_FALSE(done) << "the wait went on after it was given up";
    done = true;
    std::array<std::uint8_t, 163> other{};
    nested = api.TcpConnectEcho(handle, loopback(), silent.listener.port, nullptr, other.data(), other.size(), 10);
    EXPECT_FALSE(api.IcmpCloseHandle(handle));  // still waiting: the handle stays
    EXPECT_TRUE(api.IcmpAbandonEcho(handle));
  };
  // A minute's timeout: only giving up ends this wait early.
  EXPECT_EQ(connectTo(silent.listener.port, 60000), std::nullopt);
  EXPECT_EQ(nested, std::optional<std::uint32_t>(0));
  EXPECT_FALSE(api.IcmpAbandonEcho(handle));  // nothing waits any more
  EXPECT_TRUE(api.IcmpCloseHandle(handle));
}

TEST_F(TcpConnectEcho, NoDestinationUnknownHandleAndSmallReplyAreaAreRefused) {
  EXPECT_EQ(connectTo(80, 100, 0), std::optional<std::uint32_t>(IP_BAD_DESTINATION));
  std::array<std::uint8_t, 27> small{};
  EXPECT_EQ(api.TcpConnectEcho(handle, loopback(), 80, nullptr, small.data(), small.size(), 100), 0u);
  EXPECT_EQ(api.lastError(), static_cast<int>(IP_BUF_TOO_SMALL));
  EXPECT_EQ(api.TcpConnectEcho(handle + 1, loopback(), 80, nullptr, reply.data(), reply.size(), 100), 0u);
  EXPECT_EQ(api.lastError(), 6);  // ERROR_INVALID_HANDLE
}

TEST(TcpConnectStatus, ConnectErrorsMapToTheNearestIpStatus) {
  const std::vector<std::pair<int, std::optional<std::uint32_t>>> cases = {
      {0, IP_SUCCESS},
      {ECONNREFUSED, IP_SUCCESS},
      {ETIMEDOUT, std::nullopt},
      {ENETUNREACH, IP_DEST_NET_UNREACHABLE},
      {ENETDOWN, IP_DEST_NET_UNREACHABLE},
      {EHOSTUNREACH, IP_DEST_HOST_UNREACHABLE},
      {EHOSTDOWN, IP_DEST_HOST_UNREACHABLE},
      {ENOPROTOOPT, IP_DEST_PROT_UNREACHABLE},
      {EMSGSIZE, IP_PACKET_TOO_BIG},
      {ENOBUFS, IP_NO_RESOURCES},
      {EADDRNOTAVAIL, IP_BAD_DESTINATION},
      {EACCES, IP_BAD_DESTINATION},
      {EPERM, IP_GENERAL_FAILURE},
      {ECONNRESET, IP_GENERAL_FAILURE},
  };
  for (const auto& [error, status] : cases) EXPECT_EQ(statusForConnectResult(error), status) << error;
}

}  // namespace
