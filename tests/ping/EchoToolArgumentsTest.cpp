// velmora-echo's command line: the texts pass through untouched, the tool's
// own numbers must make sense.
#include "EchoToolArguments.h"

#include <gtest/gtest.h>

namespace {

using echo_tool::parseEchoToolArguments;

TEST(EchoToolArguments, TextsPassThroughExactlyAsTyped) {
  std::string error;
  const auto parsed = parseEchoToolArguments(
      {"--count", "3", "--interval", "0.25", "--bytes", " 12abc", "--ttl", "300", "--timeout", "x",
       "example.org"},
      error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->count, 3);
  EXPECT_EQ(parsed->intervalMs, 250);
  EXPECT_EQ(parsed->bytes, " 12abc");
  EXPECT_EQ(parsed->ttl, "300");
  EXPECT_EQ(parsed->timeout, "x");
  EXPECT_EQ(parsed->target, "example.org");
}

TEST(EchoToolArguments, DefaultsAreTheSettingsWindowsDesignValues) {
  std::string error;
  const auto parsed = parseEchoToolArguments({"127.0.0.1"}, error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->count, 0);
  EXPECT_EQ(parsed->intervalMs, 5000);
  EXPECT_EQ(parsed->bytes, "32");
  EXPECT_EQ(parsed->ttl, "255");
  EXPECT_EQ(parsed->timeout, "2500");
  EXPECT_EQ(parsed->probe, (ping::ProbeChoice{ping::ProbeChoice::Kind::Icmp, 0}));
  EXPECT_FALSE(parsed->json);
}

TEST(EchoToolArguments, ProbeAndJsonAreTaken) {
  using Kind = ping::ProbeChoice::Kind;
  const std::vector<std::pair<std::vector<std::string>, ping::ProbeChoice>> cases = {
      {{"--probe", "tcp:443", "h"}, {Kind::Tcp, 443}},
      {{"--probe", "auto", "h"}, {Kind::Auto, 0}},
      {{"--probe", "ICMP", "h"}, {Kind::Icmp, 0}},
      {{"--probe", "tcp:1", "--probe", "tcp:65535", "h"}, {Kind::Tcp, 65535}},  // the last one counts
  };
  for (const auto& [args, probe] : cases) {
    std::string error;
    const auto parsed = parseEchoToolArguments(args, error);
    ASSERT_TRUE(parsed) << ::testing::PrintToString(args) << error;
    EXPECT_EQ(parsed->probe, probe) << ::testing::PrintToString(args);
    EXPECT_EQ(parsed->target, "h");
  }
  std::string error;
  const auto json = parseEchoToolArguments({"h", "--json"}, error);
  ASSERT_TRUE(json) << error;
  EXPECT_TRUE(json->json);
}

TEST(EchoToolArguments, EmptyTargetIsATarget) {
  std::string error;
  const auto parsed = parseEchoToolArguments({""}, error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->target, "");
  const auto dashed = parseEchoToolArguments({"--", "-odd-name"}, error);
  ASSERT_TRUE(dashed) << error;
  EXPECT_EQ(dashed->target, "-odd-name");
}

TEST(EchoToolArguments, BadArgumentsAreRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"a", "b"},
      {"--count", "-1", "a"},
      {"--count", "1.5", "a"},
      {"--count", "x", "a"},
      {"--interval", "0", "a"},
      {"--interval", "66", "a"},
      {"--interval", "soon", "a"},
      {"--ttl"},
      {"--verbose", "a"},
      {"--probe", "a"},
      {"--probe", "", "a"},
      {"--probe", "tcp:0", "a"},
      {"--probe", "tcp:65536", "a"},
      {"--probe", "tcp", "a"},
      {"--probe", "udp:53", "a"},
      {"a", "--probe"},
      {"--json=yes", "a"},
  };
  for (const auto& args : cases) {
    std::string error;
    EXPECT_FALSE(parseEchoToolArguments(args, error)) << ::testing::PrintToString(args);
    EXPECT_FALSE(error.empty());
  }
}

TEST(EchoToolArguments, FamilyFlagsForceTheFamilyOfNames) {
  struct Case {
    std::vector<std::string> args;
    ping::AddressFamily family;
  };
  const Case cases[] = {
      {{"example.org"}, ping::AddressFamily::Any},
      {{"-4", "example.org"}, ping::AddressFamily::Inet},
      {{"example.org", "-6"}, ping::AddressFamily::Inet6},
      {{"-6", "-6", "::1"}, ping::AddressFamily::Inet6},
      {{"-4", "127.0.0.1"}, ping::AddressFamily::Inet},
      {{"-6", "fe80::1%lo"}, ping::AddressFamily::Inet6},
      {{"::1"}, ping::AddressFamily::Any},
      {{"-6", "--", "-4"}, ping::AddressFamily::Inet6},  // after "--", a target
  };
  for (const Case& c : cases) {
    std::string error;
    const auto parsed = parseEchoToolArguments(c.args, error);
    ASSERT_TRUE(parsed) << ::testing::PrintToString(c.args) << ": " << error;
    EXPECT_EQ(parsed->family, c.family) << ::testing::PrintToString(c.args);
  }
}

TEST(EchoToolArguments, LiteralOfTheOtherFamilyOrBothFlagsAreRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {"-4", "::1"},
      {"-4", " 2001:db8::1 "},  // trimmed as the echo cycle trims it
      {"-4", "fe80::1%eth0"},
      {"-6", "127.0.0.1"},
      {"-6", "127.1"},  // the resolver takes the short IPv4 forms as well
      {"-6", " 10.0.0.1"},
      {"-4", "-6", "example.org"},
      {"-6", "example.org", "-4"},
  };
  for (const auto& args : cases) {
    std::string error;
    EXPECT_FALSE(parseEchoToolArguments(args, error)) << ::testing::PrintToString(args);
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
