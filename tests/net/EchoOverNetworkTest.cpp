// The echo cycle over real networks: loopback, a far host whose answers a
// responder of ours delays, TTL expiry at a router, an unreachable route and
// a host that never answers. Runs once over an ICMP datagram socket and once
// over a raw socket.
#include "PrivateNetwork.h"

#include "ping/EchoCycle.h"
#include "platform/icmp/SystemNetworkApi.h"

#include <arpa/inet.h>

#include <QCoreApplication>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using namespace net_test;
using platform::icmp::SocketPreference;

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
    inside = std::make_unique<PrivateNetwork::Inside>(network->client(), error);
    ASSERT_TRUE(inside->entered()) << error;
    api = std::make_unique<platform::icmp::SystemNetworkApi>(ping::qtMessagePump(), GetParam());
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

TEST_P(EchoOverNetwork, LargePayloadIsFragmentedAndStillAnswered) {
  BackgroundProgram far = responder(0);
  fields.text3 = "3000";
  const auto shown = tick();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_GE(captionMs(shown), 0) << shown[0];
  EXPECT_EQ(shown[1], "picture green");
}

TEST_P(EchoOverNetwork, BusyHandleRefusesASecondEchoAndItsClosing) {
  std::array<std::uint8_t, 163> reply{};
  std::array<std::uint8_t, 163> nestedReply{};
  platform::icmp::IpOptionInformation options;
  options.Ttl = 64;
  const std::uint32_t far = inet_addr(kFarAddress);
  int nestedReplies = -1;
  bool nestedClosed = true;
  platform::icmp::IcmpHandle handle = platform::icmp::INVALID_HANDLE_VALUE;
  platform::icmp::SystemNetworkApi* self = nullptr;
  platform::icmp::SystemNetworkApi waiting(
      [&] {
        if (nestedReplies != -1) return;
        nestedReplies = static_cast<int>(
            self->IcmpSendEcho(handle, far, "x", 1, &options, nestedReply.data(), 163, 100));
        nestedClosed = self->IcmpCloseHandle(handle);
      },
      GetParam());
  self = &waiting;
  handle = waiting.IcmpCreateFile();
  // Nobody answers on the far host now, so the echo waits its full timeout.
  EXPECT_EQ(waiting.IcmpSendEcho(handle, far, "x", 1, &options, reply.data(), 163, 200), 0u);
  EXPECT_EQ(nestedReplies, 0);
  EXPECT_FALSE(nestedClosed);
  EXPECT_TRUE(waiting.IcmpCloseHandle(handle));
}

INSTANTIATE_TEST_SUITE_P(SocketKinds, EchoOverNetwork,
                         ::testing::Values(SocketPreference::DatagramOnly, SocketPreference::RawOnly),
                         [](const auto& info) {
                           return info.param == SocketPreference::DatagramOnly ? "PingSocket"
                                                                               : "RawSocket";
                         });

}  // namespace
