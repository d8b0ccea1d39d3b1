// velmora-echo with several hosts inside the private network: a slow one,
// a lost one, an unreachable one and an IPv6 one probed side by side, each
// probe on a row of its own, one summary line per host, fping's exit status.
#include "PrivateNetwork.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

namespace {

using namespace net_test;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The probe rows before the blank line, and the summary lines after it.
struct SeveralOutput {
  std::vector<std::string> rows, summary;
};
SeveralOutput splitRows(const std::string& out) {
  const auto at = out.find("\n\n");
  const auto blankFirst = out.rfind("\n", 0) == 0;
  if (blankFirst) return {{}, linesOf(out.substr(1))};
  if (at == std::string::npos) return {linesOf(out), {}};
  return {linesOf(out.substr(0, at + 1)), linesOf(out.substr(at + 2))};
}

class EchoToolSeveralHosts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    network = PrivateNetwork::build(whyNoNetwork);
    if (!network) std::printf("network namespace tests skipped: %s\n", whyNoNetwork.c_str());
  }
  static void TearDownTestSuite() { network.reset(); }
  void SetUp() override {
    if (!network) GTEST_SKIP() << whyNoNetwork;
  }

  RunResult echoIn(std::vector<std::string> args) {
    std::vector<std::string> argv = {"ip", "netns", "exec", network->client(), echoToolPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
  }

  static std::unique_ptr<PrivateNetwork> network;
  static std::string whyNoNetwork;
};

std::unique_ptr<PrivateNetwork> EchoToolSeveralHosts::network;
std::string EchoToolSeveralHosts::whyNoNetwork;

TEST_F(EchoToolSeveralHosts, EachHostOnItsOwnRowsAndItsOwnSummaryLine) {
  std::string error;
  BackgroundProgram far = network->startResponder(200, error);
  ASSERT_TRUE(far.running()) << error;
  // One probe a second each, so the router's error rate limit (one a
  // second) never swallows an unreachable answer. "a..b" is no name a
  // resolver would ask about: it fails before any query.
  const RunResult run = echoIn({"-c", "3", "-i", "1", "--timeout", "1000", kFarAddress, kLostAddress,
                                "a..b", kUnreachableAddress, kRouter6Address});
  // A name that cannot be resolved is reported and the others go on; the
  // status says so, as fping's does.
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_EQ(run.err, "velmora-echo: a..b: Unable To Resolve Host\n");

  const SeveralOutput output = splitRows(run.out);
  std::map<std::string, std::vector<std::string>> rowsOf;
  std::vector<std::string> order;
  for (const std::string& row : output.rows) {
    const auto tab = row.find('\t');
    ASSERT_NE(tab, std::string::npos) << row;
    rowsOf[row.substr(0, tab)].push_back(row.substr(tab + 1));
    order.push_back(row.substr(0, tab));
  }
  ASSERT_EQ(rowsOf.size(), 4u) << run.out;
  for (const std::string& shown : rowsOf[kFarAddress])
    EXPECT_TRUE(std::regex_match(shown, std::regex("Ping: 2[0-9][0-9]ms\tyellow"))) << shown;
  EXPECT_EQ(rowsOf[kFarAddress].size(), 3u) << run.out;
  EXPECT_EQ(rowsOf[kLostAddress], std::vector<std::string>(3, "Request Timeout\tred")) << run.out;
  EXPECT_EQ(rowsOf[kUnreachableAddress], std::vector<std::string>(3, "Destination Host Not Reachable\tred"))
      << run.out;
  EXPECT_EQ(rowsOf[kRouter6Address], std::vector<std::string>(3, "Ping: 0ms\tgreen")) << run.out;
  // Side by side, not one after another: the IPv6 host, probed after the
  // lost one in each round, answers while the lost one still waits out its
  // second, so its first row comes first.
  const auto firstOf = [&](const std::string& target) { return std::find(order.begin(), order.end(), target); };
  EXPECT_LT(firstOf(kRouter6Address), firstOf(kLostAddress)) << run.out;

  // One line per host that was probed, in the order given, padded to the
  // longest name.
  ASSERT_EQ(output.summary.size(), 4u) << run.out;
  EXPECT_TRUE(std::regex_match(output.summary[0],
                               std::regex("10\\.77\\.2\\.2 : xmt/rcv/%loss = 3/3/0%, min/avg/max = "
                                          "2[0-9]{2}\\.[0-9]{3}/2[0-9]{2}\\.[0-9]{3}/2[0-9]{2}\\.[0-9]{3}")))
      << output.summary[0];
  EXPECT_EQ(output.summary[1], "10.77.8.8 : xmt/rcv/%loss = 3/0/100%");
  EXPECT_EQ(output.summary[2], "10.77.9.9 : xmt/rcv/%loss = 3/0/100%");
  EXPECT_TRUE(std::regex_match(output.summary[3],
                               std::regex("fd77:1::1 : xmt/rcv/%loss = 3/3/0%, min/avg/max = "
                                          "0\\.[0-9]{3}/0\\.[0-9]{3}/0\\.[0-9]{3}")))
      << output.summary[3];
}

TEST_F(EchoToolSeveralHosts, JsonNamesTheTargetInEveryObjectAndTheStatusTellsWhoNeverReplied) {
  std::string error;
  BackgroundProgram far = network->startResponder(200, error, false, true);
  ASSERT_TRUE(far.running()) << error;
  const RunResult run =
      echoIn({"--json", "-c", "2", "-i", "0.3", "--timeout", "500", kFar6Address, kLostAddress, "127.0.0.1"});
  EXPECT_EQ(run.exitCode, 1) << run.err;  // the lost host never replied
  std::map<std::string, int> objectsOf;
  const std::regex object(
      "\\{\"time_utc\":\"[^\"]+\",\"target\":\"([^\"]+)\",\"address\":\"([^\"]+)\",\"method\":\"icmp\","
      "\"status\":([0-9]+),\"rtt_ms\":(null|[0-9.]+)\\}");
  for (const std::string& line : linesOf(run.out)) {
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(line, parts, object)) << line;
    EXPECT_EQ(parts[1], parts[2]) << line;  // literals: the address is the target
    ++objectsOf[parts[1]];
    EXPECT_EQ(parts[3] == "0", parts[4] != "null") << line;
    EXPECT_EQ(parts[1] == kLostAddress, parts[3] == "11010") << line;
  }
  EXPECT_EQ(objectsOf, (std::map<std::string, int>{{kFar6Address, 2}, {kLostAddress, 2}, {"127.0.0.1", 2}}))
      << run.out;
  // The summary keeps standard output to the objects.
  EXPECT_NE(run.err.find("10.77.8.8 : xmt/rcv/%loss = 2/0/100%"), std::string::npos) << run.err;

  const RunResult quiet = echoIn({"-q", "-c", "2", "-i", "0.2", "127.0.0.1", "::1"});
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
  const SeveralOutput output = splitRows(quiet.out);
  EXPECT_TRUE(output.rows.empty()) << quiet.out;
  ASSERT_EQ(output.summary.size(), 2u) << quiet.out;
  EXPECT_EQ(output.summary[0].rfind("127.0.0.1 : xmt/rcv/%loss = 2/2/0%, min/avg/max = ", 0), 0u) << quiet.out;
  EXPECT_EQ(output.summary[1].rfind("::1       : xmt/rcv/%loss = 2/2/0%, min/avg/max = ", 0), 0u) << quiet.out;
}

TEST_F(EchoToolSeveralHosts, WithoutAnyIcmpSocketEachHostSaysSoOrIsTimedOverTcp) {
  // The router namespace keeps ping sockets closed; without the raw socket
  // capability nothing can send an echo.
  const auto run = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = {"ip", "netns", "exec", network->router(), "setpriv", "--bounding-set", "-net_raw",
                                     echoToolPath(), "-c", "2", "-i", "0.2"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
  };
  const RunResult icmp = run({"127.0.0.1", "::1"});
  EXPECT_EQ(icmp.exitCode, 1) << icmp.err;
  EXPECT_EQ(splitRows(icmp.out).rows,
            (std::vector<std::string>{"127.0.0.1\tGeneral Failure\tred", "::1\tGeneral Failure\tred",
                                      "127.0.0.1\tGeneral Failure\tred", "::1\tGeneral Failure\tred"}))
      << icmp.out;
  // How to allow them, said once for the run, not once per host or probe.
  std::size_t hints = 0;
  for (auto at = icmp.err.find("ping_group_range"); at != std::string::npos; at = icmp.err.find("ping_group_range", at + 1))
    ++hints;
  EXPECT_EQ(hints, 1u) << icmp.err;

  // auto times connects instead: loopback refuses port 443 at once, which
  // counts as a reply, and the fallback is announced once.
  const RunResult fallback = run({"--probe", "auto", "127.0.0.1", "::1"});
  EXPECT_EQ(fallback.exitCode, 0) << fallback.err;
  EXPECT_EQ(splitRows(fallback.out).rows,
            (std::vector<std::string>{"127.0.0.1\tPing: 0ms\tgreen", "::1\tPing: 0ms\tgreen",
                                      "127.0.0.1\tPing: 0ms\tgreen", "::1\tPing: 0ms\tgreen"}))
      << fallback.out;
  std::size_t notices = 0;
  for (auto at = fallback.err.find("timed as TCP connects"); at != std::string::npos;
       at = fallback.err.find("timed as TCP connects", at + 1))
    ++notices;
  EXPECT_EQ(notices, 1u) << fallback.err;
}

}  // namespace
