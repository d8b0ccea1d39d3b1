// The echo cycle over real IPv6 networks, as the IPv4 tests do it: loopback,
// a far host whose answers our responder delays, hop limit expiry at the
// router, a prefix the router has no route for, a neighbour that never
// answers, a forger, and a name forced to IPv6. Runs once over an ICMPv6
// ping socket and once over a raw socket.
#include "PrivateNetwork.h"

#include "ping/EchoCycle.h"
#include "platform/icmp/SystemNetworkApi.h"

#include <QCoreApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using namespace net_test;
using platform::icmp::SocketPreference;

// Turns each display call into one line of text, "caption " or "picture " plus the value, so a
// test can compare a tick's whole output, in call order, with ElementsAre.
class RecordingDisplay final : public ping::PingDisplay {
 public:
  std::vector<std::string> shown;
  void setCaption(const std::string& caption) override { shown.push_back("caption " + caption); }
  void setTrayPicture(ping::TrayPicture picture) override {
    shown.push_back(std::string("picture ") + ping::trayPictureName(picture));
  }
};

// Keeps every finished probe's outcome in the order it arrived; an empty list after a tick means
// no echo was sent at all.
class RecordingObserver final : public ping::ProbeObserver {
 public:
  std::vector<ping::ProbeOutcome> outcomes;
  void probeFinished(const ping::ProbeOutcome& outcome) override { outcomes.push_back(outcome); }
};

// Reads the milliseconds from the first recorded line, or keeps -1 when nothing was shown or that
// line is not a ping caption. For example, "caption Ping: 183ms" gives 183, while "caption Request
// Timeout" stops matching at "R" and gives -1, so EXPECT_GE against a delay fails.
int captionMs(const std::vector<std::string>& shown) {
  int ms = -1;
  if (!shown.empty()) std::sscanf(shown.front().c_str(), "caption Ping: %dms", &ms);
  return ms;
}

// Each test runs once per socket preference. The application and private network are built once
// for the whole suite and shared, while every test gets its own namespace entry, api and cycle.
class Echo6OverNetwork : public ::testing::TestWithParam<SocketPreference> {
 protected:
  // argc and argv are static because QCoreApplication keeps references to them for its whole life.
  // An existing application is reused rather than a second one created.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "net_echo_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) application = std::make_unique<QCoreApplication>(argc, argv);
    // On failure, whyNoNetwork holds the reason, and SetUp then skips every test with it instead
    // of failing.
    network = PrivateNetwork::build(whyNoNetwork);
    if (!network) std::printf("network namespace tests skipped: %s\n", whyNoNetwork.c_str());
  }
  static void TearDownTestSuite() {
    network.reset();
    application.reset();
  }

  // Ping sockets are opened or closed before the namespace is entered and the api built. The far
  // address and 2500 ms are set after load as the defaults each tick reads, unless a test
  // overwrites the fields first.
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
    cycle->setProbeObserver(&observer);
    cycle->load();
    fields.text1 = kFar6Address;
    fields.text5 = "2500";
  }
  // The cycle was built on *api, so it goes before the api, and the namespace is left last.
  void TearDown() override {
    cycle.reset();
    api.reset();
    inside.reset();
  }

  // Clears the display first so the returned lines belong to this tick alone. WaitForMoreEvents
  // blocks for the answer instead of spinning.
  std::vector<std::string> tick() {
    display.shown.clear();
    EXPECT_TRUE(cycle->tick());
    // The echo's answer finishes the tick from the event loop.
    while (cycle->echoWaiting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return display.shown;
  }

  // The program runs as long as the returned object lives, so the latency test gets a fresh
  // responder for each loop case.
  BackgroundProgram responder(int delayMs, bool forging = false) {
    std::string error;
    BackgroundProgram program = network->startResponder(delayMs, error, forging, true);
    EXPECT_TRUE(program.running()) << error;
    return program;
  }

  static std::unique_ptr<QCoreApplication> application;
  static std::unique_ptr<PrivateNetwork> network;
  static std::string whyNoNetwork;

  std::unique_ptr<PrivateNetwork::Inside> inside;
  ping::TextPingFields fields;
  RecordingDisplay display;
  RecordingObserver observer;
  std::unique_ptr<platform::icmp::SystemNetworkApi> api;
  std::unique_ptr<ping::EchoCycle> cycle;
};

std::unique_ptr<QCoreApplication> Echo6OverNetwork::application;
std::unique_ptr<PrivateNetwork> Echo6OverNetwork::network;
std::string Echo6OverNetwork::whyNoNetwork;

// Each of the three ticks must give one outcome, so the observer ends with exactly three.
TEST_P(Echo6OverNetwork, LoopbackAnswersWithinAMillisecond) {
  fields.text1 = "::1";
  for (int i = 0; i < 3; ++i) EXPECT_THAT(tick(), ElementsAre("caption Ping: 0ms", "picture green"));
  EXPECT_TRUE(cycle->EchoInet6);
  ASSERT_EQ(observer.outcomes.size(), 3u);
  EXPECT_EQ(observer.outcomes[0].addressText, "::1");
}

// The responder waits at least the delay, so the caption can only come out at or above it; 20, 180
// and 400 ms give green, yellow and red.
TEST_P(Echo6OverNetwork, DelayedFarHostGivesTheLatencyClasses) {
  const std::vector<std::pair<int, const char*>> cases = {
      {20, "picture green"}, {180, "picture yellow"}, {400, "picture red"}};
  for (const auto& [delay, picture] : cases) {
    BackgroundProgram far = responder(delay);
    const auto shown = tick();
    ASSERT_EQ(shown.size(), 2u) << delay;
    EXPECT_GE(captionMs(shown), delay) << shown[0];
    EXPECT_EQ(shown[1], picture) << shown[0];
  }
  EXPECT_EQ(cycle->StopFlag, 0);
  ASSERT_FALSE(observer.outcomes.empty());
  EXPECT_EQ(observer.outcomes.back().addressText, kFar6Address);
}

// After the failed tick, the next one shows nothing at all and clears StopFlag, because the reply
// after a failure is swallowed.
TEST_P(Echo6OverNetwork, HopLimitOfOneExpiresAtTheRouterAndTheNextReplyIsSwallowed) {
  BackgroundProgram far = responder(0);
  fields.text4 = "1";
  EXPECT_THAT(tick(), ElementsAre("caption ", "picture red"));
  EXPECT_EQ(cycle->StatusText, "");
  EXPECT_EQ(cycle->StopFlag, 1);
  ASSERT_EQ(observer.outcomes.size(), 1u);
  EXPECT_EQ(observer.outcomes[0].status, 11013u);
  fields.text4 = "2";  // just enough to reach the far host
  EXPECT_THAT(tick(), ElementsAre());
  EXPECT_EQ(cycle->StopFlag, 0);
  // A hop limit of 0 after another must go back to the system's default,
  // also on a kept raw socket.
  fields.text4 = "0";
  const auto shown = tick();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_GE(captionMs(shown), 0) << shown[0];
}

// The caption text is compared exactly as the cycle spells it.
TEST_P(Echo6OverNetwork, PrefixWithoutARouteReportsTheDestinationUnreachable) {
  fields.text1 = kNoRoute6Address;
  EXPECT_THAT(tick(), ElementsAre("caption Destination Unreahable", "picture red"));
  EXPECT_EQ(cycle->StopFlag, 1);
}

// The 8000 ms timeout outlasts the router's wait, so the router's error arrives before the echo
// times out.
TEST_P(Echo6OverNetwork, NeighbourThatNeverAnswersReportsTheHostNotReachable) {
  // The router gives up on neighbour discovery after about three seconds.
  fields.text1 = kAbsent6Address;
  fields.text5 = "8000";
  EXPECT_THAT(tick(), ElementsAre("caption Destination Host Not Reachable", "picture red"));
}

// No responder runs, so the far host stays silent. Unlike a route failure, a timeout leaves
// StopFlag at 0.
TEST_P(Echo6OverNetwork, SilentHostTimesOut) {
  fields.text5 = "400";
  EXPECT_THAT(tick(), ElementsAre("caption Request Timeout", "picture red"));
  EXPECT_EQ(cycle->StopFlag, 0);
}

// Both payload sizes time out against the forger, and an honest responder answering the same
// request yields a measured time.
TEST_P(Echo6OverNetwork, ReplyWithoutOurNonceIsNoAnswer) {
  BackgroundProgram forger = responder(0, true);
  fields.text5 = "600";
  for (const char* bytes : {"32", "3"}) {
    fields.text3 = bytes;
    EXPECT_THAT(tick(), ElementsAre("caption Request Timeout", "picture red")) << bytes << " bytes";
  }
  forger.stop();
  BackgroundProgram honest = responder(0);
  EXPECT_GE(captionMs(tick()), 0);
}

TEST_P(Echo6OverNetwork, LargePayloadIsFragmentedAndStillAnswered) {
  BackgroundProgram far = responder(0);
  fields.text3 = "3000";
  const auto shown = tick();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_GE(captionMs(shown), 0) << shown[0];
}

// Each forced family refuses the other family's literal with only the resolve caption and no
// picture. No probe reaches the observer.
TEST_P(Echo6OverNetwork, IpAddressOfTheOtherFamilyIsNotPingedWhenIpv6IsForced) {
  cycle->setAddressFamily(ping::AddressFamily::Inet6);
  fields.text1 = "127.0.0.1";
  EXPECT_THAT(tick(), ElementsAre("caption Unable To Resolve Host"));
  cycle->setAddressFamily(ping::AddressFamily::Inet);
  fields.text1 = "::1";
  EXPECT_THAT(tick(), ElementsAre("caption Unable To Resolve Host"));
  EXPECT_TRUE(observer.outcomes.empty());
}

// The third argument names the instances PingSocket and RawSocket in the test output.
INSTANTIATE_TEST_SUITE_P(SocketKinds, Echo6OverNetwork,
                         ::testing::Values(SocketPreference::DatagramOnly, SocketPreference::RawOnly),
                         [](const auto& info) {
                           return info.param == SocketPreference::DatagramOnly ? "PingSocket"
                                                                               : "RawSocket";
                         });

}  // namespace
