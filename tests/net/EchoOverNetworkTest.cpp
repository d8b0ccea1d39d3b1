// The echo cycle over real networks: loopback, a far host whose answers a
// responder of ours delays, TTL expiry at a router, an unreachable route and
// a host that never answers. Runs once over an ICMP datagram socket and once
// over the raw-socket helper (ping sockets closed).
#include "PrivateNetwork.h"

#include "ping/EchoCycle.h"
#include "ping/ProbeObserver.h"
#include "platform/icmp/IpStatus.h"
#include "platform/icmp/PollEngine.h"
#include "platform/icmp/SystemNetworkApi.h"

#include <arpa/inet.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::ElementsAre;
using namespace net_test;
using platform::icmp::SocketPreference;
using namespace std::chrono_literals;

class RecordingDisplay final : public ping::PingDisplay {
 public:
  std::vector<std::string> shown;
  void setCaption(const std::string& caption) override { shown.push_back("caption " + caption); }
  void setTrayPicture(ping::TrayPicture picture) override {
    shown.push_back(std::string("picture ") + ping::trayPictureName(picture));
  }
};

// The round-trip time in a "Ping: Nms" caption, or -1.
int captionMs(const std::vector<std::string>& shown) {
  int ms = -1;
  if (!shown.empty()) std::sscanf(shown.front().c_str(), "caption Ping: %dms", &ms);
  return ms;
}

// An IPv4 echo of data to destination, for startEcho.
template <std::size_t N>
platform::icmp::EchoCall echoCall(platform::icmp::IcmpHandle handle, std::uint32_t destination, const char* data,
                                  const platform::icmp::IpOptionInformation& options,
                                  std::array<std::uint8_t, N>& reply, std::uint32_t timeoutMs) {
  platform::icmp::EchoCall call;
  call.handle = handle;
  call.destination = destination;
  call.requestData = data;
  call.requestSize = static_cast<std::uint16_t>(std::strlen(data));
  call.options = &options;
  call.replyBuffer = reply.data();
  call.replySize = N;
  call.timeoutMs = timeoutMs;
  return call;
}

class EchoOverNetwork : public ::testing::TestWithParam<SocketPreference> {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "net_echo_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) application = std::make_unique<QCoreApplication>(argc, argv);
    network = PrivateNetwork::build(whyNoNetwork);
    if (!network) std::printf("network namespace tests skipped: %s\n", whyNoNetwork.c_str());
  }
  static void TearDownTestSuite() {
    network.reset();
    application.reset();
  }

  void SetUp() override {
    if (!network) GTEST_SKIP() << whyNoNetwork;
    std::string error;
    // Raw echoes go through the helper, with ping sockets closed as on a
    // system that needs it.
    ASSERT_TRUE(network->allowPingSockets(GetParam() != SocketPreference::RawOnly, error)) << error;
    inside = std::make_unique<PrivateNetwork::Inside>(network->client(), error);
    ASSERT_TRUE(inside->entered()) << error;
    api = std::make_unique<platform::icmp::SystemNetworkApi>(GetParam(), helperPath());
    cycle = std::make_unique<ping::EchoCycle>(*api, fields, display);
    cycle->load();
    fields.text1 = kFarAddress;
    fields.text5 = "2500";
  }
  void TearDown() override {
    cycle.reset();
    api.reset();
    inside.reset();
  }

  std::vector<std::string> tick() {
    display.shown.clear();
    EXPECT_TRUE(cycle->tick());
    // The echo's answer finishes the tick from the event loop.
    while (cycle->echoWaiting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return display.shown;
  }

  BackgroundProgram responder(int delayMs) {
    std::string error;
    BackgroundProgram program = network->startResponder(delayMs, error);
    EXPECT_TRUE(program.running()) << error;
    return program;
  }

  static std::unique_ptr<QCoreApplication> application;
  static std::unique_ptr<PrivateNetwork> network;
  static std::string whyNoNetwork;

  std::unique_ptr<PrivateNetwork::Inside> inside;
  ping::TextPingFields fields;
  RecordingDisplay display;
  std::unique_ptr<platform::icmp::SystemNetworkApi> api;
  std::unique_ptr<ping::EchoCycle> cycle;
};

std::unique_ptr<QCoreApplication> EchoOverNetwork::application;
std::unique_ptr<PrivateNetwork> EchoOverNetwork::network;
std::string EchoOverNetwork::whyNoNetwork;

TEST_P(EchoOverNetwork, LoopbackAnswersWithinAMillisecond) {
  fields.text1 = "127.0.0.1";
  for (int i = 0; i < 3; ++i) EXPECT_THAT(tick(), ElementsAre("caption Ping: 0ms", "picture green"));
  EXPECT_EQ(cycle->StopFlag, 0);
}

class RecordingObserver final : public ping::ProbeObserver {
 public:
  std::vector<ping::ProbeOutcome> outcomes;
  void probeFinished(const ping::ProbeOutcome& outcome) override { outcomes.push_back(outcome); }
};

TEST_P(EchoOverNetwork, ObserversGetTheRoundTripInMicrosecondsBesideTheCaptionsMilliseconds) {
  // A loopback echo takes microseconds: whole milliseconds would say 0.
  RecordingObserver observer;
  cycle->setProbeObserver(&observer);
  fields.text1 = "127.0.0.1";
  EXPECT_THAT(tick(), ElementsAre("caption Ping: 0ms", "picture green"));
  BackgroundProgram far = responder(20);
  fields.text1 = kFarAddress;
  const auto shown = tick();
  cycle->setProbeObserver(nullptr);
  ASSERT_EQ(observer.outcomes.size(), 2u);
  const auto& loopback = observer.outcomes[0];
  ASSERT_TRUE(loopback.roundTrip.has_value());
  EXPECT_GT(loopback.roundTrip->count(), 0);
  EXPECT_LT(*loopback.roundTrip, std::chrono::milliseconds(1));
  // The caption's figure is the measured one with its fraction dropped.
  const auto& delayed = observer.outcomes[1];
  ASSERT_TRUE(delayed.roundTrip.has_value());
  ASSERT_TRUE(delayed.roundTripMs.has_value());
  EXPECT_GE(*delayed.roundTrip, std::chrono::milliseconds(20));
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(*delayed.roundTrip).count(), *delayed.roundTripMs);
  EXPECT_EQ(captionMs(shown), *delayed.roundTripMs);
}

TEST_P(EchoOverNetwork, DelayedFarHostGivesTheLatencyClasses) {
  // The responder waits at least the delay, so the time can only come out
  // longer; each delay leaves at least 99 ms before the next threshold.
  const std::vector<std::pair<int, const char*>> cases = {
      {20, "picture green"}, {160, "picture yellow"}, {200, "picture yellow"}, {400, "picture red"}};
  for (const auto& [delay, picture] : cases) {
    BackgroundProgram far = responder(delay);
    const auto shown = tick();
    ASSERT_EQ(shown.size(), 2u) << delay;
    EXPECT_GE(captionMs(shown), delay) << shown[0];
    EXPECT_EQ(shown[1], picture) << shown[0];
  }
  EXPECT_EQ(cycle->StopFlag, 0);
}

TEST_P(EchoOverNetwork, EventLoopKeepsServingWhileTheEchoWaits) {
  BackgroundProgram far = responder(400);
  int served = 0;
  bool nestedTickRan = true;
  QTimer other;
  QObject::connect(&other, &QTimer::timeout, [&] {
    if (++served == 3) nestedTickRan = cycle->tick();
  });
  other.start(20);
  const auto shown = tick();
  EXPECT_GE(served, 3);
  EXPECT_FALSE(nestedTickRan);  // a tick inside the wait is skipped, not sent
  EXPECT_GE(captionMs(shown), 400);
}

// The echo is out while the loop does its other work, and none of that work
// runs inside the cycle: not inside the tick that sends, nor inside the
// answer's handling (from the observers' turn to the tick's end).
TEST_P(EchoOverNetwork, NoEventIsHandledInsideTheCycleWhileItsEchoIsOut) {
  BackgroundProgram far = responder(400);
  struct EnteringObserver final : ping::ProbeObserver {
    int* depth = nullptr;
    void probeFinished(const ping::ProbeOutcome&) override { ++*depth; }
  } observer;
  int insideCycle = 0;
  observer.depth = &insideCycle;
  cycle->setProbeObserver(&observer);
  cycle->onTickFinished([&] { --insideCycle; });
  int fired = 0;
  int firedInside = 0;
  QTimer other;
  QObject::connect(&other, &QTimer::timeout, [&] {
    ++fired;
    if (insideCycle > 0) ++firedInside;
  });
  other.start(10);
  display.shown.clear();
  ++insideCycle;
  EXPECT_TRUE(cycle->tick());
  --insideCycle;
  EXPECT_TRUE(cycle->echoWaiting());
  while (cycle->echoWaiting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_EQ(insideCycle, 0);
  EXPECT_GE(fired, 3);
  EXPECT_EQ(firedInside, 0);
  EXPECT_GE(captionMs(display.shown), 400);
  cycle->setProbeObserver(nullptr);
}

// A cycle that goes while its echo is out (the program ending) takes the
// echo with it: nothing is left on the engine to answer a cycle that is gone,
// and the tick's handle and start-up are released.
TEST_P(EchoOverNetwork, ACycleThatGoesWithItsEchoOutLeavesNothingBehind) {
  // Nobody answers on the far host now.
  ASSERT_TRUE(cycle->tick());
  ASSERT_TRUE(cycle->echoWaiting());
  EXPECT_EQ(api->probeEngine()->inFlight(), 1u);
  EXPECT_EQ(api->startupCount(), 2);
  cycle.reset();
  EXPECT_EQ(api->probeEngine()->inFlight(), 0u);
  EXPECT_EQ(api->startupCount(), 1);  // the load's, kept for the program's life
  EXPECT_TRUE(display.shown.empty());
}

TEST_P(EchoOverNetwork, TtlOfOneExpiresAtTheRouterAndTheNextReplyIsSwallowed) {
  BackgroundProgram far = responder(0);
  fields.text4 = "1";
  EXPECT_THAT(tick(), ElementsAre("caption ", "picture red"));
  EXPECT_EQ(cycle->StatusText, "");
  EXPECT_EQ(cycle->StopFlag, 1);
  fields.text4 = "2";  // just enough to reach the far host
  EXPECT_THAT(tick(), ElementsAre());
  EXPECT_EQ(cycle->StopFlag, 0);
  const auto shown = tick();
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_GE(captionMs(shown), 0);
}

TEST_P(EchoOverNetwork, TtlOfZeroAfterAnotherTtlUsesTheSystemDefaultAgain) {
  // The raw socket is kept from echo to echo; the TTL of one must not stay
  // on it for the next that asks for the default.
  BackgroundProgram far = responder(0);
  fields.text4 = "1";
  EXPECT_THAT(tick(), ElementsAre("caption ", "picture red"));
  fields.text4 = "0";
  EXPECT_THAT(tick(), ElementsAre());  // the reply after a failure is swallowed
  const auto shown = tick();
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_GE(captionMs(shown), 0) << (shown.empty() ? "" : shown[0]);
  // The router's errors to us are rate-limited (about one a second, a burst
  // of a few); the error this test drew is given time to come back for the
  // tests after it that need one.
  std::this_thread::sleep_for(std::chrono::seconds(2));
}

// A TTL of 0 cannot go on the wire: the echo leaves with the system's
// default TTL (64), so it reaches the far host two hops away, where a TTL
// taken literally (or raised to 1) would expire at the router. (No expiry is
// provoked here: the router's error budget is the neighbouring tests'.)
TEST_P(EchoOverNetwork, TtlZeroSendsWithTheSystemDefault) {
  BackgroundProgram far = responder(0);
  fields.text4 = "0";
  const auto shown = tick();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_GE(captionMs(shown), 0) << shown[0];
  EXPECT_EQ(shown[1], "picture green");
  EXPECT_EQ(cycle->StopFlag, 0);
}

TEST_P(EchoOverNetwork, UnreachableRouteReportsTheHostNotReachable) {
  fields.text1 = kUnreachableAddress;
  EXPECT_THAT(tick(), ElementsAre("caption Destination Host Not Reachable", "picture red"));
  EXPECT_EQ(cycle->StopFlag, 1);
}

TEST_P(EchoOverNetwork, SilentHostTimesOutWhateverElseIsPinged) {
  // Another program floods loopback with echoes meanwhile; its replies pass
  // our raw socket and must not count.
  std::string error;
  BackgroundProgram flood = BackgroundProgram::start(
      {"ip", "netns", "exec", network->client(), "sh", "-c",
       "echo ready; exec ping -q -i 0.01 -w 5 127.0.0.1 >/dev/null"},
      "ready", error);
  ASSERT_TRUE(flood.running()) << error;
  int served = 0;
  QTimer other;
  QObject::connect(&other, &QTimer::timeout, [&] { ++served; });
  other.start(20);
  fields.text5 = "400";
  EXPECT_THAT(tick(), ElementsAre("caption Request Timeout", "picture red"));
  EXPECT_EQ(cycle->StopFlag, 0);
  EXPECT_GE(served, 3);  // the unrelated traffic did not starve the event loop
}

TEST_P(EchoOverNetwork, ReplyWithoutOurNonceIsNoAnswer) {
  // The forger sees each request and answers at once with the right
  // identifier, sequence and source, but one byte of the data wrong.
  std::string error;
  BackgroundProgram forger = network->startResponder(0, error, true);
  ASSERT_TRUE(forger.running()) << error;
  fields.text5 = "600";
  for (const char* bytes : {"32", "3", "1"}) {  // longer, shorter than the nonce, one byte
    fields.text3 = bytes;
    EXPECT_THAT(tick(), ElementsAre("caption Request Timeout", "picture red")) << bytes << " bytes";
  }
  forger.stop();
  BackgroundProgram honest = responder(0);
  EXPECT_GE(captionMs(tick()), 0);  // the same request answered truly counts
}

TEST_P(EchoOverNetwork, TwoEchoesWaitingAtOnceEachGetTheirOwnAnswer) {
  // A second echo on another handle while the first is out: both go over
  // one socket, and neither may take the other's answer.
  BackgroundProgram far = responder(300);
  std::array<std::uint8_t, 163> outerReply{};
  std::array<std::uint8_t, 163> innerReply{};
  platform::icmp::IpOptionInformation options;
  options.Ttl = 64;
  const std::uint32_t target = inet_addr(kFarAddress);
  platform::icmp::SystemNetworkApi api(GetParam(), helperPath());
  const auto outer = api.IcmpCreateFile();
  std::optional<std::uint32_t> outerReplies;
  api.startEcho(echoCall(outer, target, "outer", options, outerReply, 2000),
                [&](std::uint32_t count) { outerReplies = count; });
  const auto inner = api.IcmpCreateFile();
  EXPECT_EQ(api.IcmpSendEcho(inner, target, "inner", 5, &options, innerReply.data(), 163, 2000), 1u);
  api.IcmpCloseHandle(inner);
  while (!outerReplies) platform::icmp::pollEngine(*api.probeEngine(), std::chrono::steady_clock::now() + 1s);
  EXPECT_EQ(outerReplies, std::optional<std::uint32_t>(1));
  EXPECT_EQ(platform::icmp::readLe32(&outerReply[platform::icmp::echo_reply::Status]), 0u);
  EXPECT_EQ(platform::icmp::readLe32(&innerReply[platform::icmp::echo_reply::Status]), 0u);
  api.IcmpCloseHandle(outer);
}

TEST_P(EchoOverNetwork, CorrectedTimeoutTakesOverFromAnEndlessWait) {
  // "-1" asks for a wait of 2^32 - 1 ms on a host that never answers; once
  // "2500" is typed in, the next tick sends with it and times out as usual.
  fields.text5 = "-1";
  const int periodMs = 1000;
  QTimer period;
  period.setInterval(periodMs);
  QObject::connect(&period, &QTimer::timeout, [&] { cycle->tick(); });
  using Clock = std::chrono::steady_clock;
  Clock::time_point changedAt{};
  Clock::time_point shownAt{};
  QEventLoop loop;
  QTimer::singleShot(periodMs + 500, [&] {
    EXPECT_TRUE(cycle->echoWaiting());
    display.shown.clear();
    fields.text5 = "2500";
    changedAt = Clock::now();
  });
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (changedAt != Clock::time_point{} && shownAt == Clock::time_point{} && !display.shown.empty()) {
      shownAt = Clock::now();
      loop.quit();
    }
  });
  check.start(10);
  QTimer::singleShot(20000, &loop, [&] {  // only against a hang
    ADD_FAILURE() << "the corrected timeout did not take over within 20 s";
    cycle->abandonWaitingEcho();
    loop.quit();
  });
  period.start();
  loop.exec();
  period.stop();
  ASSERT_NE(shownAt, Clock::time_point{}) << "nothing shown after the timeout was corrected";
  EXPECT_THAT(display.shown, ElementsAre("caption Request Timeout", "picture red"));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(shownAt - changedAt).count();
  std::printf("Request Timeout shown %lld ms after the timeout was corrected (period %d ms + 2500 ms)\n",
              static_cast<long long>(ms), periodMs);
  // A generous bound, only to tell "taken over" from "still waiting".
  EXPECT_LT(ms, periodMs + 2500 + 3000);
  // Let the abandoned tick unwind before the fixture goes.
  while (cycle->echoWaiting()) QCoreApplication::processEvents();
}

TEST_P(EchoOverNetwork, LargePayloadIsFragmentedAndStillAnswered) {
  BackgroundProgram far = responder(0);
  fields.text3 = "3000";
  const auto shown = tick();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_GE(captionMs(shown), 0) << shown[0];
  EXPECT_EQ(shown[1], "picture green");
}

// The helper sends the nonce and then one byte repeated, as the program's
// data always is (blanks); other data is refused rather than sent altered.
// A ping socket sends it as it is.
TEST_P(EchoOverNetwork, DataOfOneRepeatedByteIsEchoedAndOtherDataOnlyOverAPingSocket) {
  namespace icmp = platform::icmp;
  BackgroundProgram far = responder(0);
  icmp::IpOptionInformation options;
  options.Ttl = 64;
  const auto handle = api->IcmpCreateFile();
  std::array<std::uint8_t, 163> reply{};
  EXPECT_EQ(api->IcmpSendEcho(handle, inet_addr(kFarAddress), "12345678abc", 11, &options, reply.data(), 163, 2000),
            1u);
  EXPECT_EQ(icmp::readLe32(&reply[icmp::echo_reply::Status]),
            GetParam() == SocketPreference::RawOnly ? icmp::IP_BAD_REQ : icmp::IP_SUCCESS);
  reply.fill(0);
  EXPECT_EQ(api->IcmpSendEcho(handle, inet_addr(kFarAddress), "           ", 11, &options, reply.data(), 163, 2000),
            1u);
  EXPECT_EQ(icmp::readLe32(&reply[icmp::echo_reply::Status]), icmp::IP_SUCCESS);
  ASSERT_EQ(reply[icmp::echo_reply::DataSize], 11);
  // The nonce in front, the caller's bytes after it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&reply[icmp::echo_reply::RecordSize + 8]), 3), "   ");
  api->IcmpCloseHandle(handle);
}

TEST_P(EchoOverNetwork, BusyHandleRefusesASecondEchoAndItsClosing) {
  std::array<std::uint8_t, 163> reply{};
  std::array<std::uint8_t, 163> nestedReply{};
  platform::icmp::IpOptionInformation options;
  options.Ttl = 64;
  const std::uint32_t far = inet_addr(kFarAddress);
  platform::icmp::SystemNetworkApi waiting(GetParam(), helperPath());
  const auto handle = waiting.IcmpCreateFile();
  // Nobody answers on the far host now, so the echo is out for its full timeout.
  std::optional<std::uint32_t> replies;
  waiting.startEcho(echoCall(handle, far, "x", options, reply, 200),
                    [&](std::uint32_t count) { replies = count; });
  EXPECT_EQ(waiting.IcmpSendEcho(handle, far, "x", 1, &options, nestedReply.data(), 163, 100), 0u);
  EXPECT_FALSE(waiting.IcmpCloseHandle(handle));
  while (!replies) platform::icmp::pollEngine(*waiting.probeEngine(), std::chrono::steady_clock::now() + 1s);
  EXPECT_EQ(replies, std::optional<std::uint32_t>(0));
  EXPECT_TRUE(waiting.IcmpCloseHandle(handle));
}

INSTANTIATE_TEST_SUITE_P(SocketKinds, EchoOverNetwork,
                         ::testing::Values(SocketPreference::DatagramOnly, SocketPreference::RawOnly),
                         [](const auto& info) {
                           return info.param == SocketPreference::DatagramOnly ? "PingSocket"
                                                                               : "RawSocket";
                         });

}  // namespace
