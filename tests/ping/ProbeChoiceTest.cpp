// How the echo cycle picks its measuring method: the stored "Probe" text,
// ICMP by default, and the TCP-connect fallback for users who may open no
// ICMP socket, with what it shows, reports and says on the way; for IPv4
// and IPv6 targets alike.
#include "ScriptedNetwork.h"

#include "ping/EchoCycle.h"
#include "ping/ProbeChoice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ping::EchoCycle;
using ping::ProbeChoice;
using ping_test::ScriptedEcho;
using ping_test::ScriptedNetwork;
using Kind = ProbeChoice::Kind;

// Only the exact words auto, icmp and tcp:<port> are accepted, in any case and with surrounding
// whitespace. An empty text counts as auto. The port must be plain decimal digits from 1 to 65535;
// leading zeros are accepted, as "00080" gives 80.
TEST(ProbeChoiceText, ParsesTheThreeFormsAndRefusesEverythingElse) {
  struct Case {
    const char* text;
    std::optional<ProbeChoice> expected;
  };
  const std::vector<Case> cases = {
      {"", ProbeChoice{}},
      {"auto", ProbeChoice{}},
      {" AUTO\t", ProbeChoice{}},
      {"icmp", ProbeChoice{Kind::Icmp, 0}},
      {"Icmp ", ProbeChoice{Kind::Icmp, 0}},
      {"tcp:443", ProbeChoice{Kind::Tcp, 443}},
      {"TCP:1", ProbeChoice{Kind::Tcp, 1}},
      {"tcp:65535", ProbeChoice{Kind::Tcp, 65535}},
      {"tcp:00080", ProbeChoice{Kind::Tcp, 80}},
      {"tcp:0", std::nullopt},
      {"tcp:65536", std::nullopt},
      {"tcp:99999999999999999999", std::nullopt},
      {"tcp:", std::nullopt},
      {"tcp", std::nullopt},
      {"tcp:-1", std::nullopt},
      {"tcp:+80", std::nullopt},
      {"tcp: 80", std::nullopt},
      {"tcp:80x", std::nullopt},
      {"tcp:8 0", std::nullopt},
      {"udp:53", std::nullopt},
      {"icmpv6", std::nullopt},
      {"automatic", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = ping::parseProbeChoice(c.text);
    // Asserting first stops the loop before it dereferences an empty optional.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (parsed) {
      EXPECT_EQ(*parsed, *c.expected);
    }
  }
}

// Records each display call as a line of text, so a test can compare what a tick showed and in
// what order.
class NullDisplay final : public ping::PingDisplay {
 public:
  std::vector<std::string> shown;
  void setCaption(const std::string& caption) override { shown.push_back("caption " + caption); }
  void setTrayPicture(ping::TrayPicture picture) override {
    shown.push_back(std::string("picture ") + ping::trayPictureName(picture));
  }
};

// Keeps every finished probe so a test can check its method, status, address and round trip.
class Outcomes final : public ping::ProbeObserver {
 public:
  std::vector<ping::ProbeOutcome> heard;
  void probeFinished(const ping::ProbeOutcome& outcome) override { heard.push_back(outcome); }
};

class ProbeChoiceCycle : public ::testing::Test {
 protected:
  ProbeChoiceCycle() {
    network.hosts = {{"8.8.8.8", "8.8.8.8"}};
    fields.text1 = "8.8.8.8";
    cycle.setProbeObserver(&outcomes);
    cycle.setNoticeSink([this](const std::string& text) { notices.push_back(text); });
  }

  // Clears what earlier ticks showed, so only this tick's display calls are returned. It also
  // expects the tick to run rather than be skipped.
  std::vector<std::string> tick() {
    display.shown.clear();
    EXPECT_TRUE(cycle.tick());
    return display.shown;
  }

  // The port of every timed connect so far, 0 for an ICMP echo.
  std::vector<int> portsUsed() const {
    std::vector<int> ports;
    // value_or(0) turns an ICMP echo, which has no port, into 0.
    for (const auto& sent : network.sent) ports.push_back(sent.tcpPort.value_or(0));
    return ports;
  }

  ScriptedNetwork network;
  ping::TextPingFields fields;
  NullDisplay display;
  Outcomes outcomes;
  std::vector<std::string> notices;
  // cycle is declared last, so network, fields and display are constructed before the cycle that
  // refers to them and are destroyed after it.
  EchoCycle cycle{network, fields, display, [] {}};
};

TEST_F(ProbeChoiceCycle, AutoWithAnIcmpSocketSendsEchoesAndSaysNothing) {
  network.nextEcho = {1, 0, 12};
  // The caption carries the scripted 12 ms round trip.
  EXPECT_THAT(tick(), ElementsAre("caption Ping: 12ms", "picture green"));
  EXPECT_THAT(portsUsed(), ElementsAre(0));
  EXPECT_TRUE(notices.empty());
  ASSERT_EQ(outcomes.heard.size(), 1u);
  EXPECT_EQ(outcomes.heard[0].method, "icmp");
  EXPECT_EQ(cycle.method(), "icmp");
}

TEST_F(ProbeChoiceCycle, IcmpOnlyKeepsGeneralFailureWithoutASocket) {
  // Choosing icmp outright keeps the ICMP echo even without a socket: no connect is tried and no
  // notice is given.
  cycle.setProbeChoice({Kind::Icmp, 0});
  network.icmpAllowed = false;
  // The service answers as the system one does without a socket.
  network.nextEcho = {1, 11050, 0};
  EXPECT_THAT(tick(), ElementsAre("caption General Failure", "picture red"));
  EXPECT_THAT(portsUsed(), ElementsAre(0));
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(outcomes.heard.at(0).method, "icmp");
}

TEST_F(ProbeChoiceCycle, AutoWithoutAnIcmpSocketTimesConnectsShownAsPings) {
  network.icmpAllowed = false;
  network.tcpAnswers[443] = {1, 0, 31};
  fields.text3 = "1000";  // payload size: a connect carries none, nothing changes
  fields.text4 = "7";
  // The connect's 31 ms round trip is shown exactly as an echo's would be.
  EXPECT_THAT(tick(), ElementsAre("caption Ping: 31ms", "picture green"));
  EXPECT_THAT(tick(), ElementsAre("caption Ping: 31ms", "picture green"));
  EXPECT_THAT(network.log, ::testing::Contains("TcpConnectEcho 443"));
  EXPECT_THAT(portsUsed(), ElementsAre(443, 443));
  // text4 = "7" reaches the connect as its TTL.
  EXPECT_EQ(network.sent[0].ttl, 7);
  EXPECT_EQ(network.sent[0].timeoutMs, 2500u);
  EXPECT_EQ(network.sent[0].destination, ScriptedNetwork::address("8.8.8.8"));
  // The switch to TCP is announced once, on the first tick, and not again on the second.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("TCP"), std::string::npos) << notices[0];
  ASSERT_EQ(outcomes.heard.size(), 2u);
  EXPECT_EQ(outcomes.heard[0].method, "tcp:443");
  EXPECT_EQ(outcomes.heard[0].roundTripMs, 31);
  // Each tick closes the handle it opened.
  EXPECT_EQ(network.openHandles, 0);
}

// Traced: 443 gives no reply, so the next tick tries 80; 80 answers twice. It then goes silent, so
// the fifth tick tries 443, which is still silent, and the sixth returns to 80. There the
// unreachable reply counts as an answer, so 80 is kept.
TEST_F(ProbeChoiceCycle, FallbackMovesToPort80WhileTheOtherStaysSilentAndKeepsWhatAnswers) {
  network.icmpAllowed = false;
  // 443 filtered (no answer at all), 80 answers; later 80 goes silent too.
  network.tcpAnswers[443] = {0, 0, 0};
  network.tcpAnswers[80] = {1, 0, 40};
  EXPECT_THAT(tick(), ElementsAre("caption Request Timeout", "picture red"));
  EXPECT_THAT(tick(), ElementsAre("caption Ping: 40ms", "picture green"));
  tick();
  network.tcpAnswers[80] = {0, 0, 0};
  tick();
  tick();
  // An unreachable answer is an answer: the port stays.
  network.tcpAnswers[80] = {1, 11003, 0};
  tick();
  tick();
  EXPECT_THAT(portsUsed(), ElementsAre(443, 80, 80, 80, 443, 80, 80));
  std::vector<std::string> methods;
  for (const auto& o : outcomes.heard) methods.push_back(o.method);
  EXPECT_THAT(methods, ElementsAre("tcp:443", "tcp:80", "tcp:80", "tcp:80", "tcp:443", "tcp:80", "tcp:80"));
  // A connect with no reply is reported with status 11010.
  EXPECT_EQ(outcomes.heard[0].status, 11010u);
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(ProbeChoiceCycle, FallbackEndsWhenAnIcmpSocketCanBeHadAgain) {
  network.icmpAllowed = false;
  // Port 443 is not in tcpAnswers, so the first tick's connect is answered with nextEcho.
  network.nextEcho = {1, 0, 9};
  tick();
  network.icmpAllowed = true;
  tick();
  EXPECT_THAT(portsUsed(), ElementsAre(443, 0));
  EXPECT_EQ(outcomes.heard.at(1).method, "icmp");
}

TEST_F(ProbeChoiceCycle, ChosenTcpPortIsUsedEvenWithAnIcmpSocketAndNeverChanges) {
  // A chosen port is used even when ICMP is allowed, is kept through silent ticks, and triggers no
  // notice.
  cycle.setProbeChoice({Kind::Tcp, 8443});
  network.tcpAnswers[8443] = {0, 0, 0};
  tick();
  tick();
  EXPECT_THAT(portsUsed(), ElementsAre(8443, 8443));
  EXPECT_EQ(outcomes.heard.at(0).method, "tcp:8443");
  EXPECT_TRUE(notices.empty());
}

TEST_F(ProbeChoiceCycle, TimedConnectStatusesShowAsTheEchoCycleShowsThem) {
  cycle.setProbeChoice({Kind::Tcp, 22});
  network.tcpAnswers[22] = {1, 11002, 0};
  // A status of 11002 on a connect gives this caption and the red picture.
  EXPECT_THAT(tick(), ElementsAre("caption Destination Unreahable", "picture red"));
  network.tcpAnswers[22] = {1, 0, 5};
  EXPECT_THAT(tick(), ElementsAre());  // the reply after a failure only clears the flag
  network.tcpAnswers[22] = {1, 0, 320};
  // A 320 ms reply shows the red picture, while 31 ms or 40 ms replies in other tests show green.
  EXPECT_THAT(tick(), ElementsAre("caption Ping: 320ms", "picture red"));
  network.tcpAnswers[22] = {0, 0, 0};
  EXPECT_THAT(tick(), ElementsAre("caption Request Timeout", "picture red"));
}

TEST_F(ProbeChoiceCycle, ChangedTextsGiveUpAWaitingConnectAndItDoesNotMoveThePort) {
  network.icmpAllowed = false;
  // This runs inside the connect call. The changed timeout text makes the cycle give up the
  // waiting connect, and because abandonedEchoAnswers is false the call then reports no reply.
  network.whileSending = [this] {
    fields.text5 = "100";
    cycle.abandonIfInputsChanged();
  };
  EXPECT_THAT(tick(), ElementsAre());
  // The 100 in this line is the handle, the first one ScriptedNetwork hands out, and not the text5
  // value.
  EXPECT_THAT(network.log, ::testing::Contains("IcmpAbandonEcho 100"));
  EXPECT_TRUE(outcomes.heard.empty());
  EXPECT_FALSE(cycle.echoWaiting());
  network.whileSending = nullptr;
  network.tcpAnswers[443] = {1, 0, 3};
  EXPECT_THAT(tick(), ElementsAre("caption Ping: 3ms", "picture green"));
  // The abandoned connect did not move the port, and the next connect uses the new 100 ms timeout.
  EXPECT_THAT(portsUsed(), ElementsAre(443, 443));
  EXPECT_EQ(network.sent[1].timeoutMs, 100u);
}

TEST_F(ProbeChoiceCycle, ATickDuringAWaitingConnectIsSkipped) {
  cycle.setProbeChoice({Kind::Tcp, 80});
  bool nestedRan = true;
  // A tick started while the connect waits returns false and sends nothing.
  network.whileSending = [&] { nestedRan = cycle.tick(); };
  tick();
  EXPECT_FALSE(nestedRan);
  EXPECT_EQ(network.sent.size(), 1u);
}

// An IPv6 target: the same choice, made on the ICMPv6 handle the tick
// opened, with connects going to the IPv6 address and their outcome read in
// the IPv6 reply layout.
class ProbeChoiceCycle6 : public ProbeChoiceCycle {
 protected:
  // The IPv4 table is emptied, so the name can only resolve through getaddrinfo.
  ProbeChoiceCycle6() {
    network.hosts.clear();
    network.hosts6 = {{"v6.example", "2001:db8::7"}};
    fields.text1 = "v6.example";
  }
};

TEST_F(ProbeChoiceCycle6, EachChoiceWithAndWithoutIcmpPicksTheMethodOnTheIcmp6Handle) {
  struct Case {
    const char* name;
    ProbeChoice choice;
    bool icmpAllowed;
    int port;  // 0: an ICMPv6 echo
    const char* method;
    bool announced;
  };
  const std::vector<Case> cases = {
      {"auto with ICMP", ProbeChoice{}, true, 0, "icmp", false},
      {"auto without ICMP", ProbeChoice{}, false, 443, "tcp:443", true},
      {"icmp without ICMP", ProbeChoice{Kind::Icmp, 0}, false, 0, "icmp", false},
      {"tcp:8443 with ICMP", ProbeChoice{Kind::Tcp, 8443}, true, 8443, "tcp:8443", false},
      {"tcp:22 without ICMP", ProbeChoice{Kind::Tcp, 22}, false, 22, "tcp:22", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own network and cycle, so logs, sends and notices from one case cannot
    // leak into the next.
    ScriptedNetwork network;
    network.hosts6 = {{"v6.example", "2001:db8::7"}};
    network.icmpAllowed = c.icmpAllowed;
    network.nextEcho = {1, 0, 21};
    ping::TextPingFields fields;
    fields.text1 = "v6.example";
    fields.text4 = "5";
    NullDisplay display;
    Outcomes outcomes;
    std::vector<std::string> notices;
    EchoCycle cycle{network, fields, display, [] {}};
    cycle.setProbeObserver(&outcomes);
    cycle.setNoticeSink([&](const std::string& text) { notices.push_back(text); });
    cycle.setProbeChoice(c.choice);

    ASSERT_TRUE(cycle.tick());
    EXPECT_THAT(display.shown, ElementsAre("caption Ping: 21ms", "picture green"));
    ASSERT_EQ(network.sent.size(), 1u);
    const auto& sent = network.sent[0];
    EXPECT_EQ(sent.tcpPort.value_or(0), c.port);
    EXPECT_EQ(sent.destination6, "2001:db8::7");
    // For an IPv6 target the IPv4 destination field is never set.
    EXPECT_EQ(sent.destination, 0u);
    EXPECT_EQ(sent.ttl, 5);  // the hop limit, for a connect as for an echo
    // An echo is expected to be sent with its source printed as "::".
    EXPECT_THAT(network.log, ::testing::Contains(c.port ? "TcpConnectEcho6 " + std::to_string(c.port)
                                                         : std::string("Icmp6SendEcho2 from ::")));
    // The trailing space matches only IPv4 connects, not "TcpConnectEcho6".
    EXPECT_THAT(network.log, ::testing::Not(::testing::Contains(::testing::StartsWith("TcpConnectEcho "))));
    // Only auto asks, and it asks about the ICMPv6 handle the tick opened.
    if (c.choice.kind == Kind::Auto) {
      // Auto asks exactly once, about the same handle the echo or connect was then sent on.
      EXPECT_THAT(network.canSendAsked, ElementsAre(sent.handle));
      EXPECT_THAT(network.log, ::testing::Contains("Icmp6CreateFile"));
    } else {
      EXPECT_TRUE(network.canSendAsked.empty());
    }
    EXPECT_EQ(notices.size(), c.announced ? 1u : 0u);
    ASSERT_EQ(outcomes.heard.size(), 1u);
    EXPECT_EQ(outcomes.heard[0].method, c.method);
    EXPECT_EQ(outcomes.heard[0].addressText, "2001:db8::7");
    EXPECT_EQ(outcomes.heard[0].roundTripMs, 21);
    EXPECT_EQ(network.openHandles, 0);
  }
}

TEST_F(ProbeChoiceCycle6, ConnectOutcomesAreReadFromTheIpv6ReplyLayout) {
  cycle.setProbeChoice({Kind::Tcp, 22});
  // The scripted service writes these only at the IPv6 record's offsets; an
  // IPv4 reading would find other bytes there.
  network.tcpAnswers[22] = {1, 11003, 0};
  // A status of 11003 gives a caption different from the 11002 case in the IPv4 test.
  EXPECT_THAT(tick(), ElementsAre("caption Destination Host Not Reachable", "picture red"));
  EXPECT_EQ(outcomes.heard.at(0).status, 11003u);
  network.tcpAnswers[22] = {1, 0, 5};
  EXPECT_THAT(tick(), ElementsAre());  // the reply after a failure only clears the flag
  network.tcpAnswers[22] = {1, 0, 320};
  EXPECT_THAT(tick(), ElementsAre("caption Ping: 320ms", "picture red"));
  EXPECT_EQ(outcomes.heard.at(2).roundTripMs, 320);
  network.tcpAnswers[22] = {0, 0, 0};
  EXPECT_THAT(tick(), ElementsAre("caption Request Timeout", "picture red"));
  EXPECT_EQ(outcomes.heard.at(3).status, 11010u);
  EXPECT_EQ(outcomes.heard.at(3).method, "tcp:22");
}

TEST_F(ProbeChoiceCycle6, FallbackMovesBetween443And80AsForIpv4) {
  network.icmpAllowed = false;
  network.tcpAnswers[443] = {0, 0, 0};
  network.tcpAnswers[80] = {1, 0, 40};
  EXPECT_THAT(tick(), ElementsAre("caption Request Timeout", "picture red"));
  EXPECT_THAT(tick(), ElementsAre("caption Ping: 40ms", "picture green"));
  tick();
  EXPECT_THAT(portsUsed(), ElementsAre(443, 80, 80));
  // Every connect, on either port, goes to the IPv6 address.
  for (const auto& sent : network.sent) EXPECT_EQ(sent.destination6, "2001:db8::7");
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(ProbeChoiceCycle6, ChangedTextsGiveUpAWaitingConnect) {
  network.icmpAllowed = false;
  network.whileSending = [this] {
    fields.text5 = "100";
    cycle.abandonIfInputsChanged();
  };
  EXPECT_THAT(tick(), ElementsAre());
  // As in the IPv4 test, 100 is the handle number, and the port stays 443 after the abandon.
  EXPECT_THAT(network.log, ::testing::Contains("IcmpAbandonEcho 100"));
  EXPECT_TRUE(outcomes.heard.empty());
  network.whileSending = nullptr;
  network.tcpAnswers[443] = {1, 0, 3};
  EXPECT_THAT(tick(), ElementsAre("caption Ping: 3ms", "picture green"));
  EXPECT_THAT(portsUsed(), ElementsAre(443, 443));
  EXPECT_EQ(network.sent[1].timeoutMs, 100u);
}

}  // namespace
