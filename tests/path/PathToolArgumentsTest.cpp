// velmora-path's command line: what each form means, and what is refused.
#include "PathToolArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using path_tool::parsePathToolArguments;

// Each case gives the expected count, the interval in milliseconds and the flags. Intervals are
// read in seconds, so "0.25" gives 250 and "2" gives 2000. Only runs without --report, --json or
// -c have a count of 0.
TEST(PathToolArguments, AcceptedFormsMeanWhatMtrsDo) {
  struct Case {
    std::vector<std::string> args;
    std::int64_t count, intervalMs;
    bool report, json, udp;
    path_tool::Family family;
  };
  // This covers bundled short options ("-rc50" with the count joined on, "-4u"), "--name=value"
  // long forms, and "--" so that "-host" is taken as the target.
  const Case cases[] = {
      {{"host"}, 0, 1000, false, false, false, path_tool::Family::Any},
      // A report or JSON without a count runs mtr's ten rounds.
      {{"--report", "host"}, 10, 1000, true, false, false, path_tool::Family::Any},
      {{"-rc50", "host"}, 50, 1000, true, false, false, path_tool::Family::Any},
      {{"-j", "-c", "3", "-i", "0.25", "host"}, 3, 250, false, true, false, path_tool::Family::Any},
      {{"--json", "--count=4", "--interval=2", "-6", "host"}, 4, 2000, false, true, false, path_tool::Family::Inet6},
      {{"-4u", "host"}, 0, 1000, false, false, true, path_tool::Family::Inet},
      {{"--udp", "--", "-host"}, 0, 1000, false, false, true, path_tool::Family::Any},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto parsed = parsePathToolArguments(c.args, error);
    SCOPED_TRACE(c.args.front());
    ASSERT_TRUE(parsed.has_value()) << error;
    EXPECT_EQ(parsed->count, c.count);
    EXPECT_EQ(parsed->intervalMs, c.intervalMs);
    EXPECT_EQ(parsed->report, c.report);
    EXPECT_EQ(parsed->json, c.json);
    EXPECT_EQ(parsed->udp, c.udp);
    EXPECT_EQ(parsed->family, c.family);
    // In every case the target is the last argument.
    EXPECT_EQ(parsed->target, c.args.back());
  }
}

// These refuse a missing or second target, a count that is not a whole number or is below zero, an
// interval that is zero or in exponent form, an option with no value, unknown options, a value
// given to a flag, report with json, and a report with zero rounds.
TEST(PathToolArguments, BadCommandLinesAreRefusedWithAReason) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"a", "b"},
      {"-c", "x", "host"},
      {"-c", "-1", "host"},
      {"-i", "0", "host"},
      {"-i", "1e3", "host"},
      {"-i"},
      {"--count"},
      {"--bogus", "host"},
      {"--udp=yes", "host"},
      {"-x", "host"},
      {"--report", "--json", "host"},
      {"--report", "-c", "0", "host"},
  };
  for (const auto& args : cases) {
    std::string error;
    // An empty args list has no front(), so the trace prints "(none)" instead.
    EXPECT_FALSE(parsePathToolArguments(args, error).has_value()) << (args.empty() ? "(none)" : args.front());
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
