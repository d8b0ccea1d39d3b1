// The probe engine over a real network: many echoes in flight on one ICMP
// socket, and round trips that come from the kernel's receive time, so a
// slow handler of one answer does not lengthen another's.
#include "PrivateNetwork.h"

#include "platform/icmp/IpStatus.h"
#include "platform/icmp/PollEngine.h"
#include "platform/icmp/ProbeEngine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <poll.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <vector>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace net_test;
using namespace platform::icmp;
using Clock = ProbeEngine::Clock;
using std::chrono::milliseconds;

class ProbeEngineOverNetwork : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    network = PrivateNetwork::build(whyNoNetwork);
    if (!network) std::printf("network namespace tests skipped: %s\n", whyNoNetwork.c_str());
  }
  static void TearDownTestSuite() { network.reset(); }

  void SetUp() override {
    if (!network) GTEST_SKIP() << whyNoNetwork;
    std::string error;
    ASSERT_TRUE(network->allowPingSockets(true, error)) << error;
    inside = std::make_unique<PrivateNetwork::Inside>(network->client(), error);
    ASSERT_TRUE(inside->entered()) << error;
    engine = std::make_unique<ProbeEngine>(SocketPreference::DatagramOnly);
    ASSERT_EQ(engine->openEchoChannel(Family::inet()).kind, SocketKind::Datagram);
  }
  void TearDown() override {
    engine.reset();
    inside.reset();
  }

  static ProbeRequest echoTo(const char* address, milliseconds timeout = milliseconds(5000)) {
    ProbeRequest request;
    request.destination = IpAddress::inet(inet_addr(address));
    request.data.assign(32, ' ');
    request.timeout = timeout;
    return request;
  }

  // Drives the engine until nothing is in flight; every probe has a
  // deadline, so this ends.
  void runUntilIdle() {
    while (engine->inFlight() > 0) pollEngine(*engine, Clock::now() + std::chrono::seconds(1));
  }

  BackgroundProgram responder(int delayMs) {
    std::string error;
    BackgroundProgram program = network->startResponder(delayMs, error);
    EXPECT_TRUE(program.running()) << error;
    return program;
  }

  static std::unique_ptr<PrivateNetwork> network;
  static std::string whyNoNetwork;
  std::unique_ptr<PrivateNetwork::Inside> inside;
  std::unique_ptr<ProbeEngine> engine;
};

std::unique_ptr<PrivateNetwork> ProbeEngineOverNetwork::network;
std::string ProbeEngineOverNetwork::whyNoNetwork;

TEST_F(ProbeEngineOverNetwork, HundredEchoesInFlightOnOneSocketAreAllMatched) {
  // The far host answers each request only after the delay, so all of them
  // are out at once and their answers come back in a burst.
  constexpr int kDelayMs = 300;
  BackgroundProgram far = responder(kDelayMs);
  constexpr int kProbes = 100;
  std::vector<std::optional<ProbeAnswer>> answers(kProbes);
  std::vector<int> completions(kProbes, 0);
  for (int i = 0; i < kProbes; ++i)
    engine->submit(echoTo(kFarAddress), [&, i](const ProbeAnswer& answer) {
      ++completions[i];
      answers[i] = answer;
    });
  EXPECT_EQ(engine->inFlight(), static_cast<std::size_t>(kProbes));
  EXPECT_EQ(engine->fds().size(), 1u) << "every echo waits on the one socket";
  runUntilIdle();
  for (int i = 0; i < kProbes; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(completions[i], 1);
    ASSERT_TRUE(answers[i].has_value());
    EXPECT_TRUE(answers[i]->answered) << "lost";
    EXPECT_EQ(answers[i]->status, IP_SUCCESS);
    EXPECT_EQ(answers[i]->from.text(), kFarAddress);
    // Its own data came back (the nonce in front), not another probe's.
    ASSERT_EQ(answers[i]->data.size(), 32u);
    EXPECT_EQ(std::string(answers[i]->data.begin() + 8, answers[i]->data.end()), std::string(24, ' '));
    EXPECT_GE(answers[i]->roundTrip, milliseconds(kDelayMs));
  }
  // The nonces differ, so no two probes could have taken the same reply.
  std::set<std::vector<std::uint8_t>> distinct;
  for (const auto& answer : answers)
    if (answer) distinct.insert(answer->data);
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kProbes));
}

TEST_F(ProbeEngineOverNetwork, SlowHandlerOfOneAnswerAddsNothingToAnothersRoundTrip) {
  // The router answers at once; the far host after kFarDelay. The router's
  // handler keeps the loop busy until the far answer has arrived and then
  // kHandler longer: a time taken when the answer is read would include all
  // of that, the kernel's receive time none of it.
  constexpr auto kFarDelay = milliseconds(10);
  constexpr auto kHandler = milliseconds(50);
  BackgroundProgram far = responder(static_cast<int>(kFarDelay.count()));
  std::optional<ProbeAnswer> farAnswer;
  Clock::time_point handlerEnded{};
  const auto farSent = Clock::now();
  engine->submit(echoTo(kFarAddress), [&](const ProbeAnswer& answer) { farAnswer = answer; });
  engine->submit(echoTo(kRouterAddress), [&](const ProbeAnswer& answer) {
    EXPECT_EQ(answer.status, IP_SUCCESS);
    if (!farAnswer) {
      // The far answer is not read yet: wait until the socket holds it.
      std::vector<pollfd> watched = engine->fds();
      ASSERT_EQ(watched.size(), 1u);
      ASSERT_EQ(::poll(watched.data(), watched.size(), 5000), 1) << "the far host did not answer";
    }
    std::this_thread::sleep_for(kHandler);
    handlerEnded = Clock::now();
  });
  runUntilIdle();
  ASSERT_TRUE(farAnswer.has_value());
  ASSERT_TRUE(farAnswer->answered);
  ASSERT_NE(handlerEnded, Clock::time_point{}) << "the router's answer was not handled";
  EXPECT_GE(farAnswer->roundTrip, kFarDelay);
  // The far answer was in the socket kHandler before the handler ended.
  const auto readAfter = std::chrono::duration_cast<std::chrono::microseconds>(handlerEnded - farSent);
  EXPECT_LE(farAnswer->roundTrip, readAfter - kHandler)
      << "measured " << farAnswer->roundTrip.count() << " us, read " << readAfter.count() << " us after sending";
}

TEST_F(ProbeEngineOverNetwork, AnswersAreHandedOverFromTheLoopAndCancelledProbesNeverComplete) {
  BackgroundProgram far = responder(50);
  int completions = 0;
  // A request the kernel refuses at once (more than a datagram holds) is
  // answered, but not inside submit.
  ProbeRequest oversized = echoTo(kFarAddress);
  oversized.data.assign(70000, ' ');
  std::optional<ProbeAnswer> refused;
  engine->submit(oversized, [&](const ProbeAnswer& answer) { refused = answer; });
  EXPECT_FALSE(refused.has_value());
  const auto cancelled = engine->submit(echoTo(kFarAddress), [&](const ProbeAnswer&) { ++completions; });
  std::optional<ProbeAnswer> kept;
  engine->submit(echoTo(kFarAddress), [&](const ProbeAnswer& answer) { kept = answer; });
  EXPECT_TRUE(engine->cancel(cancelled));
  EXPECT_FALSE(engine->cancel(cancelled));
  runUntilIdle();
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(refused->answered);
  EXPECT_EQ(refused->status, IP_PACKET_TOO_BIG);
  EXPECT_EQ(completions, 0);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->status, IP_SUCCESS);
}

TEST_F(ProbeEngineOverNetwork, ConnectMadeIsTimedByTheKernelsHandshakeNotByWhenTheLoopLooks) {
  // A listener of ours on the client's loopback; the loop only looks kLate
  // after the connect began, long after the handshake.
  constexpr auto kLate = milliseconds(50);
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ProbeRequest connect = echoTo("127.0.0.1");
  connect.kind = ProbeKind::TcpConnect;
  connect.port = ntohs(address.sin_port);
  std::optional<ProbeAnswer> answer;
  engine->submit(connect, [&](const ProbeAnswer& arrived) { answer = arrived; });
  std::this_thread::sleep_for(kLate);
  runUntilIdle();
  ::close(listener);
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->answered);
  EXPECT_EQ(answer->status, IP_SUCCESS);
  EXPECT_GT(answer->roundTrip.count(), 0);
  EXPECT_LT(answer->roundTrip, kLate) << answer->roundTrip.count() << " us";
}

}  // namespace

// Hops of a path: probes whose TTL runs out at the router are answered by
// the router's Time Exceeded, named by its address, and the probe that
// reaches the far host ends the path; all of them in flight at once on one
// socket per kind, for both families. kinds: the probe kinds to send.
void expectHopsAnswer(ProbeEngine& engine, const std::vector<ProbeKind>& kinds) {
  struct Case {
    ProbeKind kind;
    const char* target;
    const char* router;
  };
  std::vector<Case> cases;
  for (const ProbeKind kind : kinds) {
    cases.push_back({kind, kFarAddress, kRouterAddress});
    cases.push_back({kind, kFar6Address, kRouter6Address});
  }
  struct Sent {
    const Case* of;
    int ttl;
    std::optional<ProbeAnswer> answer;
  };
  std::vector<Sent> sent;
  for (const Case& c : cases)
    for (int ttl : {1, 2}) sent.push_back({&c, ttl, std::nullopt});
  for (Sent& s : sent) {
    ProbeRequest request;
    request.kind = s.of->kind;
    in6_addr bytes6{};
    if (inet_pton(AF_INET6, s.of->target, &bytes6) == 1) {
      Ipv6Address bytes{};
      std::memcpy(bytes.data(), &bytes6, 16);
      request.destination = IpAddress::inet6(bytes);
    } else {
      request.destination = IpAddress::inet(inet_addr(s.of->target));
    }
    request.ttl = static_cast<std::uint8_t>(s.ttl);
    request.data.assign(32, ' ');
    request.timeout = milliseconds(5000);
    engine.submit(request, [&s](const ProbeAnswer& answer) { s.answer = answer; });
  }
  while (engine.inFlight() > 0) pollEngine(engine, Clock::now() + std::chrono::seconds(1));
  for (const Sent& s : sent) {
    const bool udp = s.of->kind == ProbeKind::Udp;
    SCOPED_TRACE(std::string(s.of->target) + (udp ? " udp" : " echo") + " ttl " + std::to_string(s.ttl));
    ASSERT_TRUE(s.answer.has_value());
    ASSERT_TRUE(s.answer->answered);
    EXPECT_EQ(s.answer->status,
              s.ttl == 1 ? IP_TTL_EXPIRED_TRANSIT : udp ? IP_DEST_PORT_UNREACHABLE : IP_SUCCESS);
    EXPECT_EQ(s.answer->from.text(), s.ttl == 1 ? s.of->router : s.of->target);
    EXPECT_GT(s.answer->roundTrip.count(), 0);
  }
}

TEST_F(ProbeEngineOverNetwork, HopProbesNameTheRouterWhereTheirTtlRunsOutAndTheTargetEndsThePath) {
  BackgroundProgram far4 = responder(0);
  std::string error;
  BackgroundProgram far6 = network->startResponder(0, error, false, true);
  ASSERT_TRUE(far6.running()) << error;
  ASSERT_EQ(engine->openEchoChannel(Family::of(true)).kind, SocketKind::Datagram);
  expectHopsAnswer(*engine, {ProbeKind::TtlLimitedEcho, ProbeKind::Udp});
}

// With ping sockets closed, TTL-limited echoes go through the raw-socket
// helper, which carries the TTL of each request and matches the router's
// quote of it as it matches echo replies.
TEST_F(ProbeEngineOverNetwork, HopEchoesThroughTheHelperNameTheRouterToo) {
  BackgroundProgram far4 = responder(0);
  std::string error;
  BackgroundProgram far6 = network->startResponder(0, error, false, true);
  ASSERT_TRUE(far6.running()) << error;
  ASSERT_TRUE(network->allowPingSockets(false, error)) << error;
  IcmpBrokerClient broker(helperPath());
  ProbeEngine raw(SocketPreference::RawOnly, &broker);
  ASSERT_EQ(raw.openEchoChannel(Family::inet()).kind, SocketKind::Raw);
  ASSERT_EQ(raw.openEchoChannel(Family::of(true)).kind, SocketKind::Raw);
  expectHopsAnswer(raw, {ProbeKind::TtlLimitedEcho});
}
