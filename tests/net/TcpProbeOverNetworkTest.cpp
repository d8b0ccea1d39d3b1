// velmora-echo timing TCP connects inside the private network, run where no
// ICMP socket may be opened: the router's namespace keeps ping sockets
// closed (ping_group_range "1 0") and the tool runs without cap_net_raw
// (nor may the raw-socket helper it starts gain it), so "auto" has to fall
// back. A listening port, a closed port, a silent host, an unreachable net,
// and a signal while a connect waits.
#include "PrivateNetwork.h"

#include "platform/files/UniqueFd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

namespace {

using namespace net_test;
using platform::files::UniqueFd;

// On the far host's link, but no host has it: the SYN goes nowhere and the
// neighbour lookup takes seconds to give up.
constexpr const char* kSilentAddress = "10.77.2.99";

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class TcpProbeOverNetwork : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    network = PrivateNetwork::build(whyNoNetwork);
    if (!network) {
      std::printf("network namespace tests skipped: %s\n", whyNoNetwork.c_str());
      return;
    }
    // Closed already in a new namespace; said here so the test does not
    // depend on that default.
    const RunResult closed =
        runProgram({"ip", "netns", "exec", network->router(), "sysctl", "-qw", "net.ipv4.ping_group_range=1 0"});
    if (closed.exitCode != 0) whyNoNetwork = "cannot close ping sockets: " + closed.err;
  }
  static void TearDownTestSuite() { network.reset(); }
  void SetUp() override {
    if (!network) GTEST_SKIP() << whyNoNetwork;
    ASSERT_TRUE(whyNoNetwork.empty()) << whyNoNetwork;
  }

  // The tool in the router's namespace with no capability to inherit and
  // none in its bounding set.
  RunResult unprivilegedEcho(std::vector<std::string> args, const std::vector<std::string>& wrapper = {}) {
    std::vector<std::string> argv = {"ip", "netns", "exec", network->router()};
    argv.insert(argv.end(), wrapper.begin(), wrapper.end());
    const std::vector<std::string> restricted = {"setpriv", "--inh-caps=-all", "--bounding-set=-net_raw",
                                                 echoToolPath()};
    argv.insert(argv.end(), restricted.begin(), restricted.end());
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
  }

  // A listening TCP socket on the far host.
  static UniqueFd listenOnFar(std::uint16_t port, std::string& error) {
    const PrivateNetwork::Inside inside(network->far(), error);
    if (!inside.entered()) return {};
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    ::inet_pton(AF_INET, kFarAddress, &at.sin_addr);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd.get(), 16) != 0) {
      error = "cannot listen on the far host";
      return {};
    }
    return fd;
  }

  static std::size_t acceptAll(const UniqueFd& listener) {
    std::size_t accepted = 0;
    for (;;) {
      UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection.valid()) return accepted;
      ++accepted;
    }
  }

  static std::unique_ptr<PrivateNetwork> network;
  static std::string whyNoNetwork;
};

std::unique_ptr<PrivateNetwork> TcpProbeOverNetwork::network;
std::string TcpProbeOverNetwork::whyNoNetwork;

TEST_F(TcpProbeOverNetwork, WithoutIcmpAutoTimesConnectsToPort443AndSaysSoOnce) {
  std::string error;
  const UniqueFd listener = listenOnFar(443, error);
  ASSERT_TRUE(listener.valid()) << error;
  const RunResult run = unprivilegedEcho({"--probe", "auto", "--count", "3", "--interval", "0.2", kFarAddress});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const auto lines = linesOf(run.out);
  ASSERT_GE(lines.size(), 3u) << run.out;
  for (std::size_t i = 0; i < 3; ++i) {
    int ms = -1;
    char picture[16] = {};
    EXPECT_EQ(std::sscanf(lines[i].c_str(), "Ping: %dms\t%15s", &ms, picture), 2) << lines[i];
    EXPECT_STREQ(picture, "green") << lines[i];
  }
  EXPECT_NE(run.out.find("3 packets transmitted, 3 received, 0% packet loss"), std::string::npos) << run.out;
  // The reason ICMP is out, once, and the fallback, once.
  EXPECT_EQ(occurrences(run.err, "ping_group_range"), 1u) << run.err;
  EXPECT_EQ(occurrences(run.err, "timed as TCP connects to port 443"), 1u) << run.err;
  // The connects really reached the far host's listener.
  EXPECT_EQ(acceptAll(listener), 3u);
}

TEST_F(TcpProbeOverNetwork, ClosedPortAnswersWithAResetAndThatIsAReply) {
  // Nothing listens on the far host's port 9: its kernel resets the SYN.
  const RunResult run = unprivilegedEcho({"--probe", "tcp:9", "--json", "--count", "2", "--interval", "0.2", kFarAddress});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const auto lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  for (const std::string& line : lines) {
    EXPECT_NE(line.find(R"("target":"10.77.2.2","address":"10.77.2.2","method":"tcp:9","status":0,"rtt_ms":)"),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find("null"), std::string::npos) << line;
  }
  // A chosen port needs no word about a fallback; with --json the summary
  // goes to stderr.
  EXPECT_EQ(run.err.find("timed as TCP connects"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("2 packets transmitted, 2 received, 0% packet loss"), std::string::npos) << run.err;
}

TEST_F(TcpProbeOverNetwork, SilentHostTimesOutAndTheFallbackTriesTheOtherPort) {
  const RunResult run = unprivilegedEcho(
      {"--probe", "auto", "--json", "--timeout", "300", "--count", "2", "--interval", "0.4", kSilentAddress});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const auto lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_NE(lines[0].find(R"("method":"tcp:443","status":11010,"rtt_ms":null})"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(R"("method":"tcp:80","status":11010,"rtt_ms":null})"), std::string::npos) << lines[1];
  EXPECT_NE(run.err.find("2 packets transmitted, 0 received, 100% packet loss"), std::string::npos) << run.err;
}

TEST_F(TcpProbeOverNetwork, UnreachableNetworkShowsTheUnreachableStatus) {
  // From the router its own "unreachable" route refuses at once; from the
  // client the router's ICMP error ends the connect.
  const RunResult local = unprivilegedEcho({"--probe", "auto", "--count", "2", "--interval", "0.2", kUnreachableAddress});
  EXPECT_EQ(local.exitCode, 0) << local.err;
  const auto lines = linesOf(local.out);
  ASSERT_GE(lines.size(), 2u) << local.out;
  EXPECT_EQ(lines[0], "Destination Host Not Reachable\tred");
  EXPECT_EQ(lines[1], "Destination Host Not Reachable\tunchanged");

  const RunResult routed = runProgram({"ip", "netns", "exec", network->client(), echoToolPath(), "--probe", "tcp:80",
                                       "--count", "1", "--interval", "0.2", kUnreachableAddress});
  EXPECT_EQ(routed.exitCode, 0) << routed.err;
  EXPECT_EQ(linesOf(routed.out).at(0), "Destination Host Not Reachable\tred") << routed.out;
  EXPECT_NE(routed.out.find("1 packets transmitted, 0 received, +1 errors, 100% packet loss"), std::string::npos)
      << routed.out;
}

TEST_F(TcpProbeOverNetwork, TerminationWhileAConnectWaitsEndsAtOnceWithTheSummary) {
  // The connect may wait a minute; TERM comes after about a second. A tool
  // that kept waiting would be killed by runProgram's limit and fail here.
  const RunResult run = unprivilegedEcho({"--probe", "auto", "--timeout", "60000", "--interval", "0.2", kSilentAddress},
                                         {"timeout", "--preserve-status", "-s", "TERM", "1.2"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The given-up connect is no measurement: no line, not counted.
  EXPECT_EQ(run.out.rfind("\n--- 10.77.2.99 velmora-echo statistics ---\n"
                          "0 packets transmitted, 0 received, 0% packet loss, time ",
                          0),
            0u)
      << run.out;
}

}  // namespace
