// velmora-echo run as a user would run it, inside the private network: one
// line per tick, the hint when no ICMP socket is allowed, and its exit status.
#include "PrivateNetwork.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <sstream>

namespace {

using namespace net_test;

// The tick lines before the summary that ends every run, and the summary.
struct ToolOutput {
  std::string ticks, summary;
};
ToolOutput splitOutput(const std::string& out) {
  const auto at = out.find("\n--- ");
  if (at == std::string::npos) return {out, ""};
  return {out.substr(0, at), out.substr(at + 1)};
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class EchoToolOverNetwork : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    network = PrivateNetwork::build(whyNoNetwork);
    if (!network) std::printf("network namespace tests skipped: %s\n", whyNoNetwork.c_str());
  }
  static void TearDownTestSuite() { network.reset(); }
  void SetUp() override {
    if (!network) GTEST_SKIP() << whyNoNetwork;
  }

  RunResult echoIn(const std::string& ns, std::vector<std::string> args) {
    std::vector<std::string> argv = {"ip", "netns", "exec", ns, echoToolPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
  }

  static std::unique_ptr<PrivateNetwork> network;
  static std::string whyNoNetwork;
};

std::unique_ptr<PrivateNetwork> EchoToolOverNetwork::network;
std::string EchoToolOverNetwork::whyNoNetwork;

TEST_F(EchoToolOverNetwork, LoopbackPrintsZeroMillisecondsInGreen) {
  const RunResult run = echoIn(network->client(), {"--count", "3", "--interval", "0.2", "127.0.0.1"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const ToolOutput output = splitOutput(run.out);
  EXPECT_EQ(output.ticks, "Ping: 0ms\tgreen\nPing: 0ms\tgreen\nPing: 0ms\tgreen\n");
  EXPECT_EQ(output.summary.rfind("--- 127.0.0.1 velmora-echo statistics ---\n"
                                 "3 packets transmitted, 3 received, 0% packet loss, time ", 0),
            0u)
      << output.summary;
  // Loopback answers within a millisecond: the caption says 0ms, the
  // summary the microseconds measured, as ping prints them (never all 0).
  std::smatch rtt;
  ASSERT_TRUE(std::regex_search(output.summary, rtt,
                                std::regex("\nrtt min/avg/max/mdev = (0\\.[0-9]{3})/0\\.[0-9]{3}/0\\.[0-9]{3}/0\\.[0-9]{3} ms\n")))
      << output.summary;
  EXPECT_NE(rtt[1], "0.000") << output.summary;
}

TEST_F(EchoToolOverNetwork, DelayedHostAndTheSwallowedReplyAfterAFailure) {
  std::string error;
  BackgroundProgram far = network->startResponder(200, error);
  ASSERT_TRUE(far.running()) << error;
  const RunResult run =
      echoIn(network->client(), {"--count", "4", "--interval", "0.3", "--ttl", "1", kFarAddress});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // TTL 1 dies at the router every time: the failure, then its swallowed
  // repeat, then the failure again.
  const auto lines = linesOf(splitOutput(run.out).ticks);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[0], "\tred");
  EXPECT_EQ(lines[1], "\tunchanged");
  EXPECT_EQ(lines[2], "\tred");
  EXPECT_EQ(lines[3], "\tunchanged");
  // Every echo was answered, by the router, with a failure: errors, no replies.
  EXPECT_NE(splitOutput(run.out).summary.find("4 packets transmitted, 0 received, +4 errors, 100% packet loss"),
            std::string::npos)
      << run.out;

  const RunResult reached =
      echoIn(network->client(), {"--count", "1", "--interval", "0.2", "--bytes", "56", kFarAddress});
  int ms = -1;
  char picture[16] = {};
  ASSERT_EQ(std::sscanf(reached.out.c_str(), "Ping: %dms\t%15s", &ms, picture), 2) << reached.out;
  EXPECT_GE(ms, 200);
  EXPECT_STREQ(picture, "yellow");
}

TEST_F(EchoToolOverNetwork, WithoutAnyIcmpSocketItSaysGeneralFailureAndHowToAllowIt) {
  // The router namespace keeps ping sockets disabled; dropping the raw
  // socket capability leaves no way to send.
  const RunResult run = runProgram({"ip", "netns", "exec", network->router(), "setpriv",
                                    "--bounding-set", "-net_raw", echoToolPath(), "--count", "2",
                                    "--interval", "0.2", "127.0.0.1"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(splitOutput(run.out).ticks, "General Failure\tred\nGeneral Failure\tunchanged\n");
  std::size_t hints = 0;
  for (std::size_t at = run.err.find("ping_group_range"); at != std::string::npos;
       at = run.err.find("ping_group_range", at + 1))
    ++hints;
  EXPECT_EQ(hints, 1u) << run.err;
  EXPECT_NE(run.err.find("cap_net_raw"), std::string::npos) << run.err;
}

// Where ping sockets are closed the tool, holding no capability, echoes
// through the helper it starts: the same lines as over a ping socket.
TEST_F(EchoToolOverNetwork, WithPingSocketsClosedTheHelperCarriesTheEchoes) {
  std::string error;
  ASSERT_TRUE(network->allowPingSockets(false, error)) << error;
  struct Reopen {
    const PrivateNetwork& network;
    ~Reopen() {
      std::string ignored;
      network.allowPingSockets(true, ignored);
    }
  } reopen{*network};
  BackgroundProgram far = network->startResponder(200, error);
  ASSERT_TRUE(far.running()) << error;

  const RunResult loopback = echoIn(network->client(), {"--count", "2", "--interval", "0.2", "127.0.0.1"});
  EXPECT_EQ(loopback.exitCode, 0) << loopback.err;
  EXPECT_EQ(splitOutput(loopback.out).ticks, "Ping: 0ms\tgreen\nPing: 0ms\tgreen\n") << loopback.err;
  const RunResult loopback6 = echoIn(network->client(), {"-6", "--count", "2", "--interval", "0.2", "::1"});
  EXPECT_EQ(splitOutput(loopback6.out).ticks, "Ping: 0ms\tgreen\nPing: 0ms\tgreen\n") << loopback6.err;

  const RunResult expired =
      echoIn(network->client(), {"--count", "2", "--interval", "0.3", "--ttl", "1", kFarAddress});
  EXPECT_EQ(splitOutput(expired.out).ticks, "\tred\n\tunchanged\n") << expired.err;

  const RunResult reached =
      echoIn(network->client(), {"--count", "1", "--interval", "0.2", "--bytes", "56", kFarAddress});
  int ms = -1;
  char picture[16] = {};
  ASSERT_EQ(std::sscanf(reached.out.c_str(), "Ping: %dms\t%15s", &ms, picture), 2) << reached.out << reached.err;
  EXPECT_GE(ms, 200);
  EXPECT_STREQ(picture, "yellow");
  // Nothing needed saying: the helper was there and served.
  EXPECT_EQ(reached.err.find("velmora"), std::string::npos) << reached.err;
}

TEST_F(EchoToolOverNetwork, Ipv6TargetsAndForcedFamilies) {
  std::string error;
  BackgroundProgram far = network->startResponder(200, error, false, true);
  ASSERT_TRUE(far.running()) << error;
  const RunResult loopback = echoIn(network->client(), {"-6", "--count", "2", "--interval", "0.2", "::1"});
  EXPECT_EQ(loopback.exitCode, 0) << loopback.err;
  EXPECT_EQ(splitOutput(loopback.out).ticks, "Ping: 0ms\tgreen\nPing: 0ms\tgreen\n");
  EXPECT_NE(splitOutput(loopback.out).summary.find("2 packets transmitted, 2 received, 0% packet loss"),
            std::string::npos)
      << loopback.out;

  const RunResult reached = echoIn(network->client(), {"--count", "1", "--interval", "0.2", kFar6Address});
  int ms = -1;
  char picture[16] = {};
  ASSERT_EQ(std::sscanf(reached.out.c_str(), "Ping: %dms\t%15s", &ms, picture), 2) << reached.out;
  EXPECT_GE(ms, 200);
  EXPECT_STREQ(picture, "yellow");

  // A literal of the other family with a forcing flag is a usage error.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-4", "--count", "1", "::1"}, {"-6", "--count", "1", "127.0.0.1"}}) {
    const RunResult refused = echoIn(network->client(), args);
    EXPECT_EQ(refused.exitCode, 2) << args[0];
    EXPECT_EQ(refused.out, "") << args[0];
    EXPECT_NE(refused.err.find("Usage"), std::string::npos) << refused.err;
  }
}

TEST_F(EchoToolOverNetwork, PingsShortOptionsAsPingUsersTypeThem) {
  // -q: the summary alone.
  const RunResult quiet = echoIn(network->client(), {"-q", "-c", "2", "-i", "0.2", "127.0.0.1"});
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
  const ToolOutput output = splitOutput(quiet.out);
  EXPECT_EQ(output.ticks, "");
  EXPECT_EQ(output.summary.rfind("--- 127.0.0.1 velmora-echo statistics ---\n"
                                 "2 packets transmitted, 2 received, 0% packet loss, time ", 0),
            0u)
      << quiet.out;

  // -W is seconds: a host 200 ms away answers within -W 1, and within
  // --timeout 1000, but not within --timeout 1, which is milliseconds.
  std::string error;
  BackgroundProgram far = network->startResponder(200, error);
  ASSERT_TRUE(far.running()) << error;
  for (const std::vector<std::string>& timeout :
       {std::vector<std::string>{"-W", "1"}, {"-W1"}, {"--timeout", "1000"}}) {
    std::vector<std::string> args = {"-c1", "-i", "0.2"};
    args.insert(args.end(), timeout.begin(), timeout.end());
    args.push_back(kFarAddress);
    const RunResult reached = echoIn(network->client(), args);
    int ms = -1;
    ASSERT_EQ(std::sscanf(reached.out.c_str(), "Ping: %dms", &ms), 1) << timeout[0] << ": " << reached.out;
    EXPECT_GE(ms, 200) << timeout[0];
  }
  const RunResult missed = echoIn(network->client(), {"-c1", "-i", "0.2", "--timeout", "1", kFarAddress});
  EXPECT_EQ(splitOutput(missed.out).ticks, "Request Timeout\tred\n") << missed.out;
}

TEST(EchoTool, BadArgumentsExitWithStatusTwo) {
  const RunResult run = runProgram({echoToolPath(), "--count", "many", "127.0.0.1"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("Usage"), std::string::npos);
}

}  // namespace
