// velmora-echo's command line: the texts pass through untouched, the tool's
// own numbers must make sense.
#include "EchoToolArguments.h"

#include <gtest/gtest.h>

namespace {

using echo_tool::parseEchoToolArguments;

// The text settings --bytes, --ttl and --timeout are kept exactly as typed. That includes a
// leading blank, the value 300 and a non-number. --count and --interval are parsed, and --interval
// is in seconds, so 0.25 becomes 250 ms.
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
  EXPECT_EQ(parsed->targets, std::vector<std::string>{"example.org"});
}

TEST(EchoToolArguments, DefaultsAreTheSettingsWindowsDesignValues) {
  std::string error;
  // Given only a target, every field keeps its default. The ICMP probe carries port 0, because
  // only a TCP probe has a port.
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
  // The probe kind is read without regard to case, so "ICMP" works. Kinds other than tcp keep port
  // 0. A repeated --probe replaces the earlier one, so 65535, the highest port, wins over 1.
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
    EXPECT_EQ(parsed->targets, std::vector<std::string>{"h"});
  }
  std::string error;
  // --json is a bare flag and may follow the target. Given a value, as in --json=yes, it is
  // refused further down.
  const auto json = parseEchoToolArguments({"h", "--json"}, error);
  ASSERT_TRUE(json) << error;
  EXPECT_TRUE(json->json);
}

TEST(EchoToolArguments, EmptyTargetIsATarget) {
  std::string error;
  // An empty string still counts as a target and is not dropped.
  const auto parsed = parseEchoToolArguments({""}, error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->targets, std::vector<std::string>{""});
  // "--" ends option parsing, so a word after it that starts with a dash is kept as a target.
  const auto dashed = parseEchoToolArguments({"--", "-odd-name"}, error);
  ASSERT_TRUE(dashed) << error;
  EXPECT_EQ(dashed->targets, std::vector<std::string>{"-odd-name"});
}

TEST(EchoToolArguments, SeveralTargetsInTheOrderGiven) {
  // Targets are collected in the order typed. Options between them are consumed, and a repeated
  // target is kept twice.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"-c", "10", "a", "b", "c"}, {"a", "b", "c"}},
      {{"a", "-q", "b"}, {"a", "b"}},             // options between targets, as getopt permutes
      {{"a", "--", "-b", "--json"}, {"a", "-b", "--json"}},  // after "--", all targets
      {{"a", "a"}, {"a", "a"}},                   // each as given, as fping takes them
      {{"-6", "::1", "b"}, {"::1", "b"}},
  };
  for (const auto& [args, targets] : cases) {
    std::string error;
    const auto parsed = parseEchoToolArguments(args, error);
    ASSERT_TRUE(parsed) << ::testing::PrintToString(args) << error;
    EXPECT_EQ(parsed->targets, targets) << ::testing::PrintToString(args);
  }
  // A forced family is checked against every literal, not the first only.
  std::string error;
  // The first literal suits -4 and only the second fails, so checking just the first target would
  // let this through. The message names both the flag and the address at fault.
  EXPECT_FALSE(parseEchoToolArguments({"-4", "10.0.0.1", "2001:db8::1"}, error));
  EXPECT_EQ(error, "-4 with the IPv6 address 2001:db8::1");
}

TEST(EchoToolArguments, BadArgumentsAreRefused) {
  // Each case must fail with a non-empty error. The cases are: no target at all; a count that is
  // negative, fractional or not a number; an interval of 0, 66 or a word; an option without its
  // value; an unknown option; and probe texts that are unknown, empty, port 0, port 65536, tcp
  // without a port, or another protocol.
  const std::vector<std::vector<std::string>> cases = {
      {},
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
  // Only -4 or -6 forces the family, whether it comes before or after the target and however often
  // it is repeated. An IPv6 literal such as ::1 on its own leaves the family Any. A scoped literal
  // like fe80::1%lo passes under -6.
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
  // A literal of the other family is refused after the blanks around it are trimmed. This covers
  // scoped forms and the short IPv4 form 127.1. -4 and -6 together are refused in either order,
  // even with a target between them.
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

// ping's short options beside the long ones: where both mean the same they
// set the same field, and the timeout keeps each side's unit (-W seconds as
// ping takes them, --timeout the window's milliseconds as typed).
TEST(EchoToolArguments, PingsShortOptionsWithPingsMeaning) {
  // Fields a case leaves out take these defaults, which are the parser's own defaults.
  struct Case {
    std::vector<std::string> args;
    std::int64_t count = 0;
    std::int64_t intervalMs = 5000;
    std::string timeout = "2500";
    std::string bytes = "32";
    std::string ttl = "255";
    bool quiet = false;
    ping::AddressFamily family = ping::AddressFamily::Any;
  };
  // -W takes seconds and stores milliseconds as text: 1 gives "1000", 0.25 gives "250", 2.5 gives
  // "2500" and 0.001 gives "1". --timeout is copied as typed. When both appear, the later one
  // decides. In a cluster such as -4qc3, the letter that needs a value takes the rest of the
  // cluster.
  const Case cases[] = {
      {{"-c", "2", "-i", "0.2", "-W", "1", "-s", "56", "-t", "64", "-q", "h"}, 2, 200, "1000", "56", "64", true},
      {{"-c2", "-i0.5", "-W0.25", "h"}, 2, 500, "250"},  // values joined to their letter, as getopt takes them
      {{"-qc", "3", "h"}, 3, 5000, "2500", "32", "255", true},
      {{"-4qc3", "h"}, 3, 5000, "2500", "32", "255", true, ping::AddressFamily::Inet},
      {{"-W", "2", "h"}, 0, 5000, "2000"},
      {{"-W", "2.5", "h"}, 0, 5000, "2500"},
      {{"--timeout", "2", "h"}, 0, 5000, "2"},                 // the window's milliseconds, untouched
      {{"-W", "2", "--timeout", "750", "h"}, 0, 5000, "750"},  // the last one counts
      {{"--timeout", "750", "-W", "0.001", "h"}, 0, 5000, "1"},
      {{"-s", " 12abc", "-t", "300", "h"}, 0, 5000, "2500", " 12abc", "300"},  // as typed, like --bytes and --ttl
      {{"--quiet", "h"}, 0, 5000, "2500", "32", "255", true},
      {{"h", "-6"}, 0, 5000, "2500", "32", "255", false, ping::AddressFamily::Inet6},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto parsed = parseEchoToolArguments(c.args, error);
    ASSERT_TRUE(parsed) << ::testing::PrintToString(c.args) << ": " << error;
    const std::string args = ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed->count, c.count) << args;
    EXPECT_EQ(parsed->intervalMs, c.intervalMs) << args;
    EXPECT_EQ(parsed->timeout, c.timeout) << args;
    EXPECT_EQ(parsed->bytes, c.bytes) << args;
    EXPECT_EQ(parsed->ttl, c.ttl) << args;
    EXPECT_EQ(parsed->quiet, c.quiet) << args;
    EXPECT_EQ(parsed->family, c.family) << args;
    EXPECT_EQ(parsed->targets, std::vector<std::string>{"h"}) << args;
  }
}

TEST(EchoToolArguments, BadShortOptionsAreRefusedUnderTheNameTyped) {
  // Each message names the option as the user typed it: -c or --count, and inside a cluster like
  // -qx the single letter at fault. -1 is taken as an unknown option, not a negative number.
  // 2147484 seconds is 2147484000 ms, just above 2147483647, the largest signed 32-bit value.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-c"}, "-c needs a value"},
      {{"h", "-W"}, "-W needs a value"},
      {{"-c", "x", "h"}, "-c wants"},
      {{"--count", "x", "h"}, "--count wants"},
      {{"-c", "-1", "h"}, "-c wants"},
      {{"-i", "0", "h"}, "-i wants"},
      {{"-W", "0", "h"}, "-W wants"},
      {{"-W", "-1", "h"}, "-W wants"},
      {{"-W", "soon", "h"}, "-W wants"},
      {{"-W", "2147484", "h"}, "-W wants"},  // past the longest wait the timeout box can hold
      {{"-x", "h"}, "unknown option -x"},
      {{"-qx", "h"}, "unknown option -x"},
      {{"-46", "h"}, "-4 and -6 exclude each other"},
      {{"-1", "h"}, "unknown option -1"},
  };
  for (const auto& [args, message] : cases) {
    std::string error;
    EXPECT_FALSE(parseEchoToolArguments(args, error)) << ::testing::PrintToString(args);
    EXPECT_NE(error.find(message), std::string::npos) << ::testing::PrintToString(args) << ": " << error;
  }
}

TEST(EchoToolArguments, HelpAndVersionNeedNoTarget) {
  // Help and version succeed without any target, and each case sets exactly one of the two. -qh
  // shows that h also works inside a cluster. A count given before --version does not get in its
  // way.
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      {{"--help"}, true}, {{"-h"}, true}, {{"-qh"}, true}, {{"--version"}, false}, {{"-V"}, false},
      {{"-c", "3", "--version"}, false},
  };
  for (const auto& [args, help] : cases) {
    std::string error;
    const auto parsed = parseEchoToolArguments(args, error);
    ASSERT_TRUE(parsed) << ::testing::PrintToString(args) << ": " << error;
    EXPECT_EQ(parsed->help, help) << ::testing::PrintToString(args);
    EXPECT_EQ(parsed->version, !help) << ::testing::PrintToString(args);
  }
}

}  // namespace
