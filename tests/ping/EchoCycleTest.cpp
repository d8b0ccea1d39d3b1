// The echo cycle against a scripted network: what the overlay's caption and
// the tray picture show for every kind of answer, and what is sent for the
// texts typed in the settings window.
#include "ScriptedNetwork.h"

#include "ping/EchoCycle.h"

#include <QCoreApplication>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ping::EchoCycle;
using ping::TrayPicture;
using ping_test::ScriptedNetwork;

// Keeps every display call as one string, "caption <text>" or "picture <name>", in call order. A
// test can then compare exactly what a tick showed and in which order; an empty vector means the
// tick showed nothing at all.
class RecordingDisplay final : public ping::PingDisplay {
 public:
  std::vector<std::string> shown;
  void setCaption(const std::string& caption) override { shown.push_back("caption " + caption); }
  void setTrayPicture(TrayPicture picture) override {
    shown.push_back(std::string("picture ") + ping::trayPictureName(picture));
  }
};

// The cycle is declared after the network, the texts and the display, so those members exist
// before the cycle is built from them. programEnds counts calls of the end callback, which load
// makes when Winsock is unusable.
class EchoCycleTest : public ::testing::Test {
 protected:
  EchoCycleTest() {
    network.hosts = {{"8.8.8.8", "8.8.8.8"}, {"workstation", "10.1.2.3"}};
  }

  // Runs one tick with the next echo answering as given, and returns what it showed.
  std::vector<std::string> tickAnswering(std::uint32_t replies, std::uint32_t status,
                                         std::uint32_t roundTripMs = 0) {
    // Setting nextEcho, then clearing the record, then ticking makes the scripted reply count,
    // status and round trip apply to this tick alone. tick returns false only when it was skipped,
    // so a normal tick must report true.
    network.nextEcho = {replies, status, roundTripMs};
    display.shown.clear();
    EXPECT_TRUE(cycle.tick());
    return display.shown;
  }

  ScriptedNetwork network;
  ping::TextPingFields fields;
  RecordingDisplay display;
  int programEnds = 0;
  EchoCycle cycle{network, fields, display, [this] { ++programEnds; }};
};

// 514 is 0x0202 and 257 is 0x0101. load asks for the first, then checks a 1.1 start-up and cleans
// up once; a good start must not end the program.
TEST_F(EchoCycleTest, LoadStartsWinsockForGoodAndChecksAOneOneStartUp) {
  cycle.load();
  EXPECT_THAT(network.log, ElementsAre("WSAStartup 514", "WSAStartup 257", "WSACleanup"));
  EXPECT_EQ(programEnds, 0);
}

// The raw text, spaces included, is looked up before Winsock starts, and the trimmed name is
// looked up again after WSAStartup. The first handle is numbered 100. With untouched boxes the
// echo carries 32 spaces, TTL 255, a 2500 ms timeout and a 163-byte reply area, and openHandles
// back at 0 shows the handle was closed.
TEST_F(EchoCycleTest, TickRunsItsStepsInOrder) {
  fields.text1 = " 8.8.8.8 ";
  // Without this entry the untrimmed first lookup would fail, and nothing would be sent.
  network.hosts[" 8.8.8.8 "] = "8.8.8.8";
  tickAnswering(1, 0, 23);
  EXPECT_THAT(network.log,
              ElementsAre("gethostbyname  8.8.8.8 ", "WSAStartup 257", "gethostbyname 8.8.8.8",
                          "IcmpCreateFile", "IcmpSendEcho", "IcmpCloseHandle 100", "WSACleanup"));
  ASSERT_EQ(network.sent.size(), 1u);
  const auto& echo = network.sent[0];
  EXPECT_EQ(echo.handle, 100);
  EXPECT_EQ(echo.destination, ScriptedNetwork::address("8.8.8.8"));
  EXPECT_EQ(echo.data, std::string(32, ' '));
  EXPECT_EQ(echo.ttl, 255);
  EXPECT_EQ(echo.timeoutMs, 2500u);
  EXPECT_EQ(echo.replySize, 163u);
  EXPECT_EQ(network.openHandles, 0);
  EXPECT_EQ(cycle.StatusText, "Success");
}

// Pairs an echo status with the exact caption the cycle is expected to show for it, spelling
// included.
struct StatusCase {
  std::uint32_t status;
  const char* caption;
};

class EchoStatusTest : public EchoCycleTest, public ::testing::WithParamInterface<StatusCase> {};

// A failing status with one reply shows its caption and then the red picture. It also sets
// StopFlag to 1 and leaves the caption text in StatusText.
TEST_P(EchoStatusTest, FailureStatusShowsItsTextInRedAndSetsStopFlag) {
  const StatusCase& c = GetParam();
  EXPECT_THAT(tickAnswering(1, c.status), ElementsAre(std::string("caption ") + c.caption, "picture red"));
  EXPECT_EQ(cycle.StopFlag, 1);
  EXPECT_EQ(cycle.StatusText, c.caption);
}

// Besides each code from 11001 to 11022 and 11050, the list holds 11023, 1 and 0xFFFFFFFF.
// Statuses without a text, like 11013, show an empty caption yet still turn the picture red and
// set the stop flag.
INSTANTIATE_TEST_SUITE_P(
    EveryStatus, EchoStatusTest,
    ::testing::Values(
        StatusCase{11001, "Buffer too Small"}, StatusCase{11002, "Destination Unreahable"},
        StatusCase{11003, "Destination Host Not Reachable"},
        StatusCase{11004, "Destination Protocol Not Reachable"},
        StatusCase{11005, "Destination Port Not Reachable"},
        StatusCase{11006, "No Resources Available"}, StatusCase{11007, "Bad Option"},
        StatusCase{11008, "Hardware Error"}, StatusCase{11009, "Packet too Big"},
        StatusCase{11010, "Requested Timed Out"}, StatusCase{11011, "Bad Request"},
        StatusCase{11012, "Bad Route"}, StatusCase{11013, ""},
        StatusCase{11014, "TTL Exprd Reassemb"}, StatusCase{11015, "Parameter Problem"},
        StatusCase{11016, "Source Quench"}, StatusCase{11017, "Option too Big"},
        StatusCase{11018, "Bad Destination"}, StatusCase{11019, "Address Deleted"},
        StatusCase{11020, "Spec MTU Change"}, StatusCase{11021, "MTU Change"},
        StatusCase{11022, "Unload"}, StatusCase{11050, "General Failure"},
        StatusCase{11023, ""}, StatusCase{1, ""}, StatusCase{0xFFFFFFFF, ""}));

// Default boundaries: below 150 ms is green, 150 to 299 is yellow, 300 and above is red. The cases
// sit on each side of both boundaries, so 149 to 150 and 299 to 300 each switch colour. Successful
// replies leave StopFlag at 0.
TEST_F(EchoCycleTest, RoundTripTimePicksTheTrayPictureAtTheThresholds) {
  const std::vector<std::pair<std::uint32_t, const char*>> cases = {
      {0, "green"}, {149, "green"}, {150, "yellow"}, {299, "yellow"}, {300, "red"}, {2400, "red"}};
  for (const auto& [ms, picture] : cases) {
    EXPECT_THAT(tickAnswering(1, 0, ms), ElementsAre("caption Ping: " + std::to_string(ms) + "ms",
                                                     std::string("picture ") + picture))
        << ms << " ms";
  }
  EXPECT_EQ(cycle.StopFlag, 0);
}

// With thresholds {50, 80}, 49 is green, 50 is yellow and 80 is red. 149, green by default, turns
// red, so the stored pair replaces the defaults rather than adding to them.
TEST_F(EchoCycleTest, StoredThresholdsMoveTheColourBoundaries) {
  cycle.setThresholds({50, 80});
  const std::vector<std::pair<std::uint32_t, const char*>> cases = {
      {49, "green"}, {50, "yellow"}, {79, "yellow"}, {80, "red"}, {149, "red"}};
  for (const auto& [ms, picture] : cases) {
    EXPECT_THAT(tickAnswering(1, 0, ms), ElementsAre("caption Ping: " + std::to_string(ms) + "ms",
                                                     std::string("picture ") + picture))
        << ms << " ms";
  }
}

// Copies each outcome it is told about, so the test can read every probe's status, round trip and
// addresses afterwards.
class RecordingObserver final : public ping::ProbeObserver {
 public:
  std::vector<ping::ProbeOutcome> outcomes;
  void probeFinished(const ping::ProbeOutcome& outcome) override { outcomes.push_back(outcome); }
};

// Five ticks give four outcomes: the success, the failure without a round trip, the swallowed
// reply with its round trip, and the zero-reply tick. The unresolvable name sends nothing and
// reports nothing.
TEST_F(EchoCycleTest, ObserverHearsEveryEchoEvenTheOnesTheOverlaySwallows) {
  RecordingObserver observer;
  cycle.setProbeObserver(&observer);
  fields.text1 = " 8.8.8.8 ";  // recorded as the resolver was asked: trimmed
  network.hosts[" 8.8.8.8 "] = "8.8.8.8";
  tickAnswering(1, 0, 23);
  tickAnswering(1, 11003);
  const auto swallowed = tickAnswering(1, 0, 31);  // shows nothing, still a probe
  EXPECT_TRUE(swallowed.empty());
  tickAnswering(0, 0);  // no reply at all: a timeout, whatever the reply area holds
  fields.text1 = "no.such.host";
  tickAnswering(1, 0, 5);  // nothing sent, nothing to hear
  ASSERT_EQ(observer.outcomes.size(), 4U);
  struct Heard {
    std::uint32_t status;
    std::optional<std::int32_t> rtt;
  };
  // The fourth outcome carries 11010 although the scripted status was 0, because with no reply the
  // cycle reports a timeout.
  const std::vector<Heard> expected = {{0, 23}, {11003, {}}, {0, 31}, {11010, {}}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(observer.outcomes[i].target, "8.8.8.8");
    EXPECT_EQ(observer.outcomes[i].addressText, "8.8.8.8");
    EXPECT_EQ(observer.outcomes[i].status, expected[i].status);
    EXPECT_EQ(observer.outcomes[i].roundTripMs, expected[i].rtt);
  }
}

// Status 11013 has no text, so the caption is empty but the picture still turns red. The next
// reply shows nothing and only clears StopFlag; the one after that is shown normally.
TEST_F(EchoCycleTest, ReplyAfterAFailureIsSwallowedAndTheNextOneShows) {
  EXPECT_THAT(tickAnswering(1, 11013), ElementsAre("caption ", "picture red"));
  EXPECT_EQ(cycle.StopFlag, 1);
  EXPECT_THAT(tickAnswering(1, 0, 20), ElementsAre());
  EXPECT_EQ(cycle.StopFlag, 0);
  EXPECT_THAT(tickAnswering(1, 0, 20), ElementsAre("caption Ping: 20ms", "picture green"));
}

// The swallowed reply is not inspected, so a repeated failure is hidden too. Hiding it clears
// StopFlag, which is why the third identical failure is shown again.
TEST_F(EchoCycleTest, SwallowedReplyIsAnyReplyEvenAnotherFailure) {
  tickAnswering(1, 11003);
  EXPECT_THAT(tickAnswering(1, 11003), ElementsAre());
  EXPECT_EQ(cycle.StopFlag, 0);
  EXPECT_THAT(tickAnswering(1, 11003),
              ElementsAre("caption Destination Host Not Reachable", "picture red"));
}

// A tick with no reply shows "Request Timeout" in red whatever the scripted status, and keeps
// StopFlag as it was. The flag is 0 at first and still 1 after the 11003 failure, so the reply
// after the timeout is the one swallowed.
TEST_F(EchoCycleTest, TimeoutShowsRequestTimeoutAndLeavesStopFlagAlone) {
  EXPECT_THAT(tickAnswering(0, 11010), ElementsAre("caption Request Timeout", "picture red"));
  EXPECT_EQ(cycle.StopFlag, 0);
  tickAnswering(1, 11003);
  EXPECT_THAT(tickAnswering(0, 11010), ElementsAre("caption Request Timeout", "picture red"));
  EXPECT_EQ(cycle.StopFlag, 1);
  EXPECT_THAT(tickAnswering(1, 0, 5), ElementsAre());  // still swallowed after the timeout
  EXPECT_EQ(cycle.StopFlag, 0);
}

// The failed lookups stop the tick before WSAStartup, so the log holds only the two lookups. Only
// the caption changes; the tray picture keeps what it showed before.
TEST_F(EchoCycleTest, UnresolvableTargetLeavesThePictureAndSendsNothing) {
  fields.text1 = "no.such.host";
  EXPECT_THAT(tickAnswering(1, 0, 5), ElementsAre("caption Unable To Resolve Host"));
  // A name without an IPv4 address is looked up for IPv6 before it is given up.
  EXPECT_THAT(network.log, ElementsAre("gethostbyname no.such.host", "getaddrinfo no.such.host"));
  EXPECT_TRUE(network.sent.empty());
}

// Targets with IPv6 addresses only are pinged over ICMPv6, everything else
// as before.
class Ipv6EchoCycleTest : public EchoCycleTest {
 protected:
  Ipv6EchoCycleTest() {
    network.hosts6 = {{"v6only.example", "2001:db8::7"},
                      {"2001:db8::7", "2001:db8::7"},
                      {"both.example", "2001:db8::8"}};
    network.hosts["both.example"] = "192.0.2.8";
  }
};

// Both first lookups see the raw text with its spaces, so the padded name needs its own IPv6
// entry. After WSAStartup only getaddrinfo is used on the trimmed name, an ICMPv6 handle is
// opened, and the echo is sent from the unspecified source ::.
TEST_F(Ipv6EchoCycleTest, NameWithOnlyIpv6AddressesRunsTheStepsWithTheIpv6Calls) {
  fields.text1 = " v6only.example ";
  network.hosts6[" v6only.example "] = "2001:db8::7";
  fields.text4 = "7";
  fields.text5 = "900";
  EXPECT_THAT(tickAnswering(1, 0, 23), ElementsAre("caption Ping: 23ms", "picture green"));
  EXPECT_THAT(network.log,
              ElementsAre("gethostbyname  v6only.example ", "getaddrinfo  v6only.example ",
                          "WSAStartup 257", "getaddrinfo v6only.example", "Icmp6CreateFile",
                          "Icmp6SendEcho2 from ::", "IcmpCloseHandle 100", "WSACleanup"));
  ASSERT_EQ(network.sent.size(), 1u);
  const auto& echo = network.sent[0];
  EXPECT_EQ(echo.destination6, "2001:db8::7");
  EXPECT_EQ(echo.data, std::string(32, ' '));
  EXPECT_EQ(echo.ttl, 7);  // the hop limit comes from the TTL box
  EXPECT_EQ(echo.timeoutMs, 900u);
  EXPECT_EQ(echo.replySize, 163u);
  EXPECT_EQ(network.openHandles, 0);
  EXPECT_EQ(cycle.StatusText, "Success");
}

// A log entry containing the digit 6 (the Icmp6 calls) or starting with getaddrinfo would mean the
// IPv6 path was touched. A name that has an IPv4 address must use none of them.
TEST_F(Ipv6EchoCycleTest, NameWithBothFamiliesStaysOnIpv4) {
  fields.text1 = "both.example";
  tickAnswering(1, 0, 5);
  EXPECT_EQ(std::count_if(network.log.begin(), network.log.end(),
                          [](const std::string& call) { return call.find('6') != std::string::npos ||
                                                               call.rfind("getaddrinfo", 0) == 0; }),
            0);
  ASSERT_EQ(network.sent.size(), 1u);
  EXPECT_EQ(network.sent[0].destination, ScriptedNetwork::address("192.0.2.8"));
}

// Each step is a status, a round trip and the expected display lines. The eight echoes are the
// seven steps plus the final no-reply tick, all sent to the same IPv6 address.
TEST_F(Ipv6EchoCycleTest, Ipv6RepliesShowTheSameTextsColoursAndSwallowing) {
  fields.text1 = "2001:db8::7";
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::vector<std::string>>> steps = {
      {0, 160, {"caption Ping: 160ms", "picture yellow"}},
      {0, 300, {"caption Ping: 300ms", "picture red"}},
      {11013, 0, {"caption ", "picture red"}},  // hop limit exceeded: no text, as for IPv4
      {0, 12, {}},                              // the reply after a failure is swallowed
      {11002, 0, {"caption Destination Unreahable", "picture red"}},
      {11003, 0, {}},
      {11003, 0, {"caption Destination Host Not Reachable", "picture red"}},
  };
  for (const auto& [status, ms, shown] : steps)
    EXPECT_EQ(tickAnswering(1, status, ms), shown) << status << " " << ms;
  EXPECT_THAT(tickAnswering(0, 0), ElementsAre("caption Request Timeout", "picture red"));
  EXPECT_EQ(network.sent.size(), 8u);
  for (const auto& echo : network.sent) EXPECT_EQ(echo.destination6, "2001:db8::7");
}

// The family is decided on each tick from the current text, and the handle type follows it: one
// IPv4 handle for the middle tick, two ICMPv6 handles for the others. The IPv4 echo leaves
// destination6 empty.
TEST_F(Ipv6EchoCycleTest, EachTickPicksItsFamilyAfresh) {
  fields.text1 = "v6only.example";
  tickAnswering(1, 0, 5);
  fields.text1 = "8.8.8.8";
  tickAnswering(1, 0, 6);
  fields.text1 = "v6only.example";
  tickAnswering(1, 0, 7);
  ASSERT_EQ(network.sent.size(), 3u);
  EXPECT_EQ(network.sent[0].destination6, "2001:db8::7");
  EXPECT_EQ(network.sent[1].destination6, "");
  EXPECT_EQ(network.sent[1].destination, ScriptedNetwork::address("8.8.8.8"));
  EXPECT_EQ(network.sent[2].destination6, "2001:db8::7");
  EXPECT_EQ(std::count(network.log.begin(), network.log.end(), "IcmpCreateFile"), 1);
  EXPECT_EQ(std::count(network.log.begin(), network.log.end(), "Icmp6CreateFile"), 2);
}

TEST_F(Ipv6EchoCycleTest, ForcedFamilyDecidesWhichLookupsAreMade) {
  struct Case {
    ping::AddressFamily family;
    const char* target;
    const char* sentTo;  // empty: nothing sent ("Unable To Resolve Host")
  };
  const Case cases[] = {
      {ping::AddressFamily::Inet6, "both.example", "2001:db8::8"},
      {ping::AddressFamily::Inet6, "8.8.8.8", ""},
      {ping::AddressFamily::Inet6, "v6only.example", "2001:db8::7"},
      {ping::AddressFamily::Inet, "v6only.example", ""},
      {ping::AddressFamily::Inet, "both.example", "192.0.2.8"},
      {ping::AddressFamily::Any, "both.example", "192.0.2.8"},
      {ping::AddressFamily::Any, "v6only.example", "2001:db8::7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // Clearing the log and the sent echoes keeps lookedUp and the size check about this case only,
    // while the cycle itself is shared by all cases.
    network.log.clear();
    network.sent.clear();
    cycle.setAddressFamily(c.family);
    fields.text1 = c.target;
    const auto shown = tickAnswering(1, 0, 5);
    const auto lookedUp = [&](const std::string& call) {
      // Matches the log form "<call> <target>". These targets have no spaces, so their raw and
      // trimmed lookups log alike.
      return std::count(network.log.begin(), network.log.end(), call + " " + c.target) > 0;
    };
    EXPECT_EQ(lookedUp("gethostbyname"), c.family != ping::AddressFamily::Inet6);
    if (std::string(c.sentTo).empty()) {
      EXPECT_THAT(shown, ElementsAre("caption Unable To Resolve Host"));
      EXPECT_TRUE(network.sent.empty());
      // getaddrinfo is checked only when nothing was sent, since under Any a name found by
      // gethostbyname never reaches it.
      EXPECT_EQ(lookedUp("getaddrinfo"), c.family != ping::AddressFamily::Inet);
      continue;
    }
    ASSERT_EQ(network.sent.size(), 1u);
    // A colon in the expected address marks IPv6, whose destination is kept as text; an IPv4
    // destination is compared as the packed address.
    const bool inet6 = std::string(c.sentTo).find(':') != std::string::npos;
    if (inet6)
      EXPECT_EQ(network.sent[0].destination6, c.sentTo);
    else
      EXPECT_EQ(network.sent[0].destination, ScriptedNetwork::address(c.sentTo));
  }
}

// addressText is the printed form of whichever address was pinged: the IPv6 text for
// v6only.example, the dotted form for 8.8.8.8. The 11013 failure carries no round trip, and the
// zero-reply tick is reported as 11010.
TEST_F(Ipv6EchoCycleTest, ObserverGetsThePrintedAddressOfEitherFamily) {
  RecordingObserver observer;
  cycle.setProbeObserver(&observer);
  fields.text1 = "v6only.example";
  tickAnswering(1, 0, 9);
  tickAnswering(1, 11013);
  fields.text1 = "8.8.8.8";
  tickAnswering(0, 0);
  ASSERT_EQ(observer.outcomes.size(), 3u);
  EXPECT_EQ(observer.outcomes[0].target, "v6only.example");
  EXPECT_EQ(observer.outcomes[0].addressText, "2001:db8::7");
  EXPECT_EQ(observer.outcomes[0].roundTripMs, 9);
  EXPECT_EQ(observer.outcomes[1].status, 11013u);
  EXPECT_EQ(observer.outcomes[1].roundTripMs, std::nullopt);
  EXPECT_EQ(observer.outcomes[2].addressText, "8.8.8.8");
  EXPECT_EQ(observer.outcomes[2].status, 11010u);
}

TEST_F(Ipv6EchoCycleTest, NameThatStopsResolvingKeepsThePreviousIpv6Destination) {
  // As for IPv4: the first lookup decides whether anything is sent, the
  // second (trimmed, at most 64 characters) where to.
  const std::string name65(65, 'h');
  // The 65-character name exists only in the IPv6 table, so the first lookup finds it. The second
  // lookup, on at most 64 characters, fails, and the echo goes to 2001:db8::7 kept from the first
  // tick.
  network.hosts6[name65] = "2001:db8::99";
  fields.text1 = "v6only.example";
  tickAnswering(1, 0, 5);
  fields.text1 = name65;
  tickAnswering(1, 0, 5);
  ASSERT_EQ(network.sent.size(), 2u);
  EXPECT_EQ(network.sent[1].destination6, "2001:db8::7");
}

// The empty-name lookup succeeds through hosts[""], so an echo is sent. gethostname is asked with
// a 64-byte buffer, and its answer is written back into the target box.
TEST_F(EchoCycleTest, EmptyTargetReceivesTheLocalNameAndIsPingedThere) {
  fields.text1 = "";
  network.hosts[""] = "10.1.2.3";  // the empty name is the local computer
  tickAnswering(1, 0, 0);
  EXPECT_EQ(fields.text1, "workstation");
  EXPECT_THAT(network.log, ::testing::Contains("gethostname 64"));
  ASSERT_EQ(network.sent.size(), 1u);
  EXPECT_EQ(network.sent[0].destination, ScriptedNetwork::address("10.1.2.3"));
}

// The local name does not fit the 64-byte buffer, so gethostname fails and the box stays empty.
// The echo still goes to the address of the empty name.
TEST_F(EchoCycleTest, UnreadableLocalNameLeavesTheTargetEmpty) {
  fields.text1 = "";
  network.hosts[""] = "10.1.2.3";
  network.localName = std::string(64, 'n');  // needs 65 bytes with its NUL
  tickAnswering(1, 0, 0);
  EXPECT_EQ(fields.text1, "");
  ASSERT_EQ(network.sent.size(), 1u);
  EXPECT_EQ(network.sent[0].destination, ScriptedNetwork::address("10.1.2.3"));
}

// The cases run in order on one cycle, so a text that does not convert keeps what the case before
// it left: "300" and "-1" keep 64, "" keeps 12, and "256" keeps 255. Surrounding spaces are
// accepted, 0 and 255 both convert, and the first case, "abc", gives 0.
TEST_F(EchoCycleTest, TimeToLiveTextKeepsThePreviousValueWhenItDoesNotConvert) {
  const std::vector<std::pair<const char*, int>> cases = {
      {"abc", 0}, {"64", 64}, {"300", 64}, {"-1", 64}, {"x1", 64}, {"  12  ", 12},
      {"", 12},   {"0", 0},   {"255", 255}, {"256", 255}};
  for (const auto& [text, ttl] : cases) {
    fields.text4 = text;
    tickAnswering(1, 0, 1);
    EXPECT_EQ(network.sent.back().ttl, ttl) << '"' << text << '"';
  }
}

// Also run in order on one cycle. Text with no leading number gives 0 ("abc" and ""), and "-5"
// keeps the 8 before it. Inner spaces are skipped, so " 1 6" is 16, and halves round to the even
// neighbour: 2.5 gives 2, 3.5 gives 4.
TEST_F(EchoCycleTest, PayloadSizeIsTheTextsLeadingNumber) {
  const std::vector<std::pair<const char*, std::size_t>> cases = {
      {"12abc", 12}, {"abc", 0}, {"8", 8}, {"-5", 8}, {" 1 6", 16}, {"2.5", 2}, {"3.5", 4},
      {"", 0}};
  for (const auto& [text, size] : cases) {
    fields.text3 = text;
    tickAnswering(1, 0, 1);
    EXPECT_EQ(network.sent.back().data, std::string(size, ' ')) << '"' << text << '"';
  }
}

// A 32767-byte payload is still sent. 32768 and the exponent forms 1e9 and 1e12 send nothing and
// show nothing, and the handle count stays 0 after each.
TEST_F(EchoCycleTest, PayloadAboveTheLargestRequestSendsNothing) {
  fields.text3 = "32767";
  tickAnswering(1, 0, 1);
  ASSERT_EQ(network.sent.size(), 1u);
  EXPECT_EQ(network.sent[0].data.size(), 32767u);
  for (const char* text : {"32768", "1e9", "1e12"}) {
    fields.text3 = text;
    EXPECT_THAT(tickAnswering(1, 0, 1), ElementsAre()) << text;
    EXPECT_EQ(network.sent.size(), 1u) << text;
    EXPECT_EQ(network.openHandles, 0);
  }
}

// "25OO" ends in the letter O, so the timeout text does not convert: the tick sends and shows
// nothing, though its scripted answer is a timeout. The second handle, 101, is still opened and
// closed, and a later " 900 " converts despite its spaces.
TEST_F(EchoCycleTest, TimeoutLettersSendNothingAndChangeNothing) {
  tickAnswering(1, 0, 40);
  fields.text5 = "25OO";
  EXPECT_THAT(tickAnswering(0, 11010), ElementsAre());
  EXPECT_EQ(network.sent.size(), 1u);
  EXPECT_THAT(network.log, ::testing::Contains("IcmpCloseHandle 101"));  // the handle is still closed
  fields.text5 = " 900 ";
  tickAnswering(1, 0, 40);
  ASSERT_EQ(network.sent.size(), 2u);
  EXPECT_EQ(network.sent[1].timeoutMs, 900u);
}

// name64 is exactly 64 characters and name65 one more; both resolve in the table. name65 passes
// the first lookup but is never looked up again, so with no earlier address the echo goes to 0.
// After name64 resolves and fills HostName, name65 keeps 10.0.0.64.
TEST_F(EchoCycleTest, HostNameOfMoreThan64CharactersIsNotResolvedBeforeSending) {
  const std::string name64 = std::string(60, 'a') + ".lan";
  const std::string name65 = std::string(61, 'b') + ".lan";
  network.hosts[name64] = "10.0.0.64";
  network.hosts[name65] = "10.0.0.65";

  fields.text1 = name65;  // resolves as typed, but does not fit the work buffer
  tickAnswering(1, 0, 1);
  EXPECT_EQ(network.sent.back().destination, 0u);
  EXPECT_EQ(std::count(network.log.begin(), network.log.end(), "gethostbyname " + name65), 1);

  fields.text1 = name64;
  tickAnswering(1, 0, 1);
  EXPECT_EQ(network.sent.back().destination, ScriptedNetwork::address("10.0.0.64"));
  EXPECT_EQ(cycle.HostName, name64);

  fields.text1 = name65;
  tickAnswering(1, 0, 1);
  EXPECT_EQ(network.sent.back().destination, ScriptedNetwork::address("10.0.0.64"));
}

TEST_F(EchoCycleTest, HostNameIsPaddedToSixtyFourCharacters) {
  tickAnswering(1, 0, 1);
  EXPECT_EQ(cycle.HostName, "8.8.8.8" + std::string(57, '\0'));
}

// whileSending runs while the echo waits, and a tick started then returns false and sends nothing.
// nestedRan starts true, so the false must come from the nested call.
TEST_F(EchoCycleTest, TickThatStartsDuringTheWaitIsSkipped) {
  bool nestedRan = true;
  network.whileSending = [&] { nestedRan = cycle.tick(); };
  tickAnswering(1, 0, 30);
  EXPECT_FALSE(nestedRan);
  EXPECT_EQ(network.sent.size(), 1u);
  EXPECT_EQ(network.openHandles, 0);
  network.whileSending = nullptr;
  EXPECT_TRUE(cycle.tick());  // and the guard is gone afterwards
}

// A waiting echo is given up when one of the texts it was sent with changes,
// shows nothing (not even when its answer comes after all), and the next tick
// sends with the new text.
struct AbandonCase {
  const char* box;
  std::function<void(ping::TextPingFields&)> change;
  std::function<void(const ping_test::SentEcho&)> sentWithIt;
};

// Each case gets a fresh network, texts and cycle. It runs once with the abandoned echo answering
// late and once with it never answering. The timeout box starts at "-1", so "2500" in the timeout
// case differs from what the first echo read.
TEST_F(EchoCycleTest, ChangingABoxTheWaitingEchoReadAbandonsItAndItShowsNothing) {
  network.hosts["10.0.0.7"] = "10.0.0.7";
  const std::vector<AbandonCase> cases = {
      {"target", [](auto& f) { f.text1 = "10.0.0.7"; },
       [](const auto& e) { EXPECT_EQ(e.destination, ScriptedNetwork::address("10.0.0.7")); }},
      {"payload", [](auto& f) { f.text3 = "12"; }, [](const auto& e) { EXPECT_EQ(e.data.size(), 12u); }},
      {"ttl", [](auto& f) { f.text4 = "9"; }, [](const auto& e) { EXPECT_EQ(e.ttl, 9); }},
      {"timeout", [](auto& f) { f.text5 = "2500"; }, [](const auto& e) { EXPECT_EQ(e.timeoutMs, 2500u); }},
  };
  for (const bool lateAnswer : {true, false}) {
    for (const AbandonCase& c : cases) {
      SCOPED_TRACE(std::string(c.box) + (lateAnswer ? ", its answer comes late" : ", no answer"));
      ScriptedNetwork net;
      net.hosts = network.hosts;
      net.abandonedEchoAnswers = lateAnswer;
      ping::TextPingFields texts;
      texts.text5 = "-1";
      RecordingDisplay shown;
      EchoCycle fresh(net, texts, shown, [] {});
      bool nestedRan = true;
      net.whileSending = [&] {
        // Changing the box and then ticking inside the wait makes the cycle abandon handle 100,
        // while the nested tick itself still returns false.
        c.change(texts);
        nestedRan = fresh.tick();  // the next tick of the timer, during the wait
      };
      net.nextEcho = {1, 0, 23};
      EXPECT_TRUE(fresh.tick());
      EXPECT_FALSE(nestedRan);
      EXPECT_THAT(shown.shown, ElementsAre());  // neither "Ping: 23ms" nor "Request Timeout"
      EXPECT_EQ(std::count(net.log.begin(), net.log.end(), "IcmpAbandonEcho 100"), 1);
      EXPECT_EQ(net.openHandles, 0);
      // Abandoning leaves StopFlag at 0, so the next reply is shown rather than swallowed.
      EXPECT_EQ(fresh.StopFlag, 0);

      net.whileSending = nullptr;
      net.nextEcho = {1, 0, 40};
      EXPECT_TRUE(fresh.tick());
      ASSERT_EQ(net.sent.size(), 2u);
      c.sentWithIt(net.sent[1]);
      EXPECT_THAT(shown.shown, ElementsAre("caption Ping: 40ms", "picture green"));
    }
  }
}

// std::string(fields.text5) assigns an equal copy. abandonIfInputsChanged returns false for it,
// the nested tick is skipped, and the 30 ms answer is still shown.
TEST_F(EchoCycleTest, UnchangedBoxesKeepTheWaitAndTheSkip) {
  // Typing the same text again into a box the echo reads leaves the echo waiting.
  int nestedRuns = 0;
  network.whileSending = [&] {
    fields.text5 = std::string(fields.text5);
    if (cycle.tick()) ++nestedRuns;
    EXPECT_FALSE(cycle.abandonIfInputsChanged());
  };
  EXPECT_THAT(tickAnswering(1, 0, 30), ElementsAre("caption Ping: 30ms", "picture green"));
  EXPECT_EQ(nestedRuns, 0);
  EXPECT_EQ(std::count(network.log.begin(), network.log.end(), "IcmpAbandonEcho 100"), 0);
  EXPECT_EQ(network.sent.size(), 1u);
}

// Abandoning from inside the wait logs IcmpAbandonEcho for handle 100, and the zero-reply answer
// shows nothing, not even Request Timeout.
TEST_F(EchoCycleTest, EndingTheProgramAbandonsTheWaitingEchoWithoutAnAnswerShown) {
  network.whileSending = [&] { cycle.abandonWaitingEcho(); };
  EXPECT_THAT(tickAnswering(0, 0), ElementsAre());
  EXPECT_EQ(std::count(network.log.begin(), network.log.end(), "IcmpAbandonEcho 100"), 1);
  network.whileSending = nullptr;
  cycle.abandonWaitingEcho();  // nothing waits: nothing to give up
  EXPECT_EQ(std::count(network.log.begin(), network.log.end(), "IcmpAbandonEcho 100"), 1);
}

// The points where the original processed pending messages are served by
// the event loop the tick returns to: nothing of the loop runs inside a
// tick, whatever its echo answers.
TEST_F(EchoCycleTest, NoEventIsHandledInsideATick) {
  // QCoreApplication keeps references to argc and argv, so they are static to outlive it. An
  // application that already exists is reused and not destroyed here.
  static int argc = 1;
  static char name[] = "ping_echo_cycle_tests";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> application;
  if (!QCoreApplication::instance()) application = std::make_unique<QCoreApplication>(argc, argv);
  ScriptedNetwork net;
  net.hosts = network.hosts;
  RecordingDisplay shown;
  EchoCycle fresh(net, fields, shown);  // as the program makes it
  int handled = 0;
  // The zero-delay timer is pending at once. whileSending checks it has not run while any echo
  // waits, across a success, a failure, a swallowed reply and a timeout.
  QTimer::singleShot(0, [&] { ++handled; });  // due at once
  net.whileSending = [&] { EXPECT_EQ(handled, 0); };
  for (const ping_test::ScriptedEcho answer : {ping_test::ScriptedEcho{1, 0, 30}, ping_test::ScriptedEcho{1, 11013, 0},
                                               ping_test::ScriptedEcho{1, 0, 30}, ping_test::ScriptedEcho{0, 11010, 0}}) {
    net.nextEcho = answer;
    EXPECT_TRUE(fresh.tick());
  }
  EXPECT_EQ(shown.shown.size(), 6u);  // three ticks shown, the one after the failure swallowed
  EXPECT_EQ(handled, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(handled, 1);  // it was there to be handled all along
}

// One scripted Winsock start-up answer: its result code, version and socket count, and whether
// load must end the program.
struct StartupCase {
  const char* name;
  int result;
  std::uint16_t version;
  std::uint16_t maxSockets;
  bool ends;
};

// A nonzero result ends the program once. So does a version below 1.1 (0x0001 and 0x0900) or a
// socket count with the top bit set (0x8000, 0xFFFF). A count of 0 with version 2.2 passes. After
// an end, the next tick returns false and sends nothing.
TEST_F(EchoCycleTest, FailedOrTooOldWinsockEndsTheProgram) {
  const std::vector<StartupCase> cases = {
      {"ok 1.1", 0, 0x0101, 32767, false},   {"ok 2.2", 0, 0x0202, 0, false},
      {"failed", 10091, 0x0101, 32767, true}, {"version 1.0", 0, 0x0001, 32767, true},
      {"version 0.9", 0, 0x0900, 32767, true}, {"negative sockets", 0, 0x0101, 0x8000, true},
      {"65535 sockets", 0, 0x0101, 0xFFFF, true}};
  for (const auto& c : cases) {
    ScriptedNetwork net;
    net.hosts = network.hosts;
    net.startupResult = c.result;
    net.startupVersion = c.version;
    net.startupMaxSockets = c.maxSockets;
    int ends = 0;
    RecordingDisplay shown;
    EchoCycle fresh(net, fields, shown, [&] { ++ends; });
    fresh.load();
    EXPECT_EQ(ends, c.ends ? 1 : 0) << c.name;
    EXPECT_EQ(fresh.tick(), !c.ends) << c.name;
    EXPECT_EQ(net.sent.empty(), c.ends) << c.name;
  }
}

// The cases include words whose top byte is 0xFF: 0xFF01 and 0xFFFF give a HiByte of 0, while
// 0x8000 gives 0x80 and 0x7FFF gives 0x7F.
TEST(EchoCycleBytes, LoByteAndHiByteFollowTheirFormulas) {
  const std::vector<std::tuple<std::uint16_t, int, int>> cases = {
      {0x0101, 1, 1}, {0x0202, 2, 2}, {0x0001, 1, 0}, {0x1234, 0x34, 0x12},
      {0x7FFF, 0xFF, 0x7F}, {0xFF01, 1, 0}, {0x8000, 0, 0x80}, {0xFFFF, 0xFF, 0}};
  for (const auto& [word, lo, hi] : cases) {
    EXPECT_EQ(EchoCycle::LoByte(word), lo) << word;
    EXPECT_EQ(EchoCycle::HiByte(word), hi) << word;
  }
}

}  // namespace

namespace {

// The texts an ICMPv6 echo was sent with are watched as an IPv4 echo's are.
TEST_F(Ipv6EchoCycleTest, WaitingIpv6EchoIsKeptWhileItsTextsStandAndGivenUpWhenTheyChange) {
  fields.text1 = "v6only.example";
  int nestedRuns = 0;
  network.whileSending = [&] {
    if (cycle.tick()) ++nestedRuns;
  };
  EXPECT_THAT(tickAnswering(1, 0, 30), ElementsAre("caption Ping: 30ms", "picture green"));
  EXPECT_EQ(nestedRuns, 0);
  EXPECT_EQ(std::count_if(network.log.begin(), network.log.end(),
                          [](const std::string& call) { return call.rfind("IcmpAbandonEcho", 0) == 0; }),
            0);

  network.whileSending = [&] {
    fields.text1 = "8.8.8.8";
    if (cycle.tick()) ++nestedRuns;
  };
  EXPECT_THAT(tickAnswering(1, 0, 31), ElementsAre());
  EXPECT_EQ(nestedRuns, 0);
  EXPECT_EQ(std::count(network.log.begin(), network.log.end(), "IcmpAbandonEcho 101"), 1);
  network.whileSending = nullptr;
  EXPECT_THAT(tickAnswering(1, 0, 32), ElementsAre("caption Ping: 32ms", "picture green"));
  ASSERT_EQ(network.sent.size(), 3u);
  EXPECT_EQ(network.sent[2].destination, ScriptedNetwork::address("8.8.8.8"));
}

}  // namespace
