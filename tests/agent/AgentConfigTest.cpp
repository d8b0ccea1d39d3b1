/*
 * Tests the agent's config-file parser and its value parsers. parseAgentConfig takes the text and
 * a file name, and that name prefixes every problem. The tests compare the whole list of problem
 * texts through problemTexts, so an extra or a missing message fails a case. The cases cover a
 * file that sets every key, the defaults, each kind of mistake, duplicate targets, an unreadable
 * file and the duration syntax.
 */
#include "agent/AgentConfigFile.h"
#include "agent/AgentConfigValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Flattens the problems into their texts in report order, so that whole lists can be compared with
// EXPECT_EQ.
std::vector<std::string> problemTexts(const agent::AgentConfigReading& reading) {
  std::vector<std::string> texts;
  for (const agent::ConfigProblem& p : reading.problems) texts.push_back(p.text());
  return texts;
}

TEST(AgentConfigFile, ReadsEveryValue) {
  // The input shows the accepted syntax: # and ; comment lines, blank lines, spaces around keys
  // and values, a method value and a section name ([Target]) in any case, and a per-target method
  // that overrides the agent's.
  const auto reading = agent::parseAgentConfig(
      "# the office uplink\n"
      "[agent]\n"
      "listen = [::1]:9500\n"
      "period = 500ms\n"
      "  timeout=2s  \n"
      "method = ICMP\n"
      "size = 56\n"
      "history = /var/lib/velmora/history.db\n"
      "history_days = 7\n"
      "metric_names = smokeping\n"
      "\n"
      "; a game server, timed by connect\n"
      "[target]\n"
      "host = 192.0.2.10\n"
      "label = game # server\n"
      "method = tcp:443\n"
      "[Target]\n"
      "host = 2001:db8::1\n",
      "agent.conf");
  ASSERT_TRUE(reading.ok()) << ::testing::PrintToString(problemTexts(reading));
  const agent::AgentConfig& c = reading.config;
  // The bracketed IPv6 form sets the third field to true.
  EXPECT_EQ(c.listen, (history::ListenAddressText{"::1", 9500, true}));
  EXPECT_EQ(c.period, 500ms);
  EXPECT_EQ(c.timeout, 2s);
  EXPECT_EQ(c.method.kind, ping::ProbeChoice::Kind::Icmp);
  EXPECT_EQ(c.payloadBytes, 56);
  EXPECT_EQ(c.historyPath, "/var/lib/velmora/history.db");
  EXPECT_EQ(c.historyDays, 7);
  EXPECT_EQ(c.names, agent::MetricNames::Smokeping);
  ASSERT_EQ(c.targets.size(), 2U);
  EXPECT_EQ(c.targets[0].host, "192.0.2.10");
  EXPECT_EQ(c.targets[0].label, "game # server") << "comments stand on lines of their own";
  EXPECT_EQ(c.methodOf(c.targets[0]), (ping::ProbeChoice{ping::ProbeChoice::Kind::Tcp, 443}));
  EXPECT_EQ(c.targets[1].line, 17);
  // methodOf falls back to the agent-wide icmp when a target names no method of its own.
  EXPECT_EQ(c.methodOf(c.targets[1]).kind, ping::ProbeChoice::Kind::Icmp) << "the agent's method";
}

TEST(AgentConfigFile, DefaultsWhenOnlyTargetsAreGiven) {
  const auto reading = agent::parseAgentConfig("[target]\nhost=h\n", "a.conf");
  ASSERT_TRUE(reading.ok());
  // Without an [agent] section, listen defaults to IPv4 loopback on port 9374, and period and
  // timeout each default to one second.
  EXPECT_EQ(reading.config.listen, (history::ListenAddressText{"127.0.0.1", 9374, false}));
  EXPECT_EQ(reading.config.period, 1s);
  EXPECT_EQ(reading.config.timeout, 1s);
  EXPECT_EQ(reading.config.method.kind, ping::ProbeChoice::Kind::Auto);
  EXPECT_FALSE(reading.config.historyPath) << "no history unless asked for";
  EXPECT_EQ(reading.config.names, agent::MetricNames::Velmora);
}

// Every mistake is reported with its line, and nothing is skipped.
TEST(AgentConfigFile, ReportsEachMistakeWithItsLine) {
  struct Case {
    const char* text;
    std::vector<std::string> problems;
  };
  // Each case yields exactly one problem. Its line is the offending line; for a broken header or a
  // target without a host it is the section header, and for a duplicate it is the second
  // occurrence. Hosts are compared case-insensitively, so Router and router collide under the
  // default auto. The host r under the agent's icmp also collides with r given ICMP.
  const std::vector<Case> cases = {
      {"[agent]\ncolour = red\n", {"a.conf:2: unknown key \"colour\" in [agent]"}},
      {"[target]\nhost = h\nport = 80\n", {"a.conf:3: unknown key \"port\" in [target]"}},
      {"[agent]\nperiod = 1\n",
       {"a.conf:2: \"period\" cannot be \"1\": expected a duration from 100ms to 60m, such as 1s"}},
      {"[agent]\nperiod = 50ms\n",
       {"a.conf:2: \"period\" cannot be \"50ms\": expected a duration from 100ms to 60m, such as 1s"}},
      {"[agent]\nlisten = localhost:9374\n",
       {"a.conf:2: \"listen\" cannot be \"localhost:9374\": expected ADDRESS:PORT, [IPV6]:PORT or a port"}},
      {"[agent]\nhistory = history.db\n",
       {"a.conf:2: \"history\" cannot be \"history.db\": expected off, or an absolute path"}},
      {"[target]\nhost = h\nmethod = udp\n",
       {"a.conf:3: \"method\" cannot be \"udp\": expected auto, icmp or tcp:PORT"}},
      {"period = 1s\n", {"a.conf:1: \"period\" before any [agent] or [target] section"}},
      {"[agent]\nperiod 1s\n", {"a.conf:2: expected \"key = value\" or a [section]"}},
      {"[agnet]\nperiod = 1s\n", {"a.conf:1: unknown section [agnet]; sections are [agent] and [target]"}},
      {"[agent\n", {"a.conf:1: a section header ends with ]"}},
      {"[agent]\nsize = 1\nsize = 2\n", {"a.conf:3: \"size\" given twice in this section"}},
      {"[agent]\n[agent]\n", {"a.conf:2: [agent] given twice"}},
      {"[target]\nlabel = x\n[target]\nhost = h\n", {"a.conf:1: [target] without a host"}},
      {"[target]\nhost = a b\n", {"a.conf:2: \"host\" cannot be \"a b\": expected one name or address"}},
      {"[target]\nhost = Router\n[target]\nhost = router\n", {"a.conf:3: target \"router\" is already probed by auto"}},
      {"[agent]\nmethod = icmp\n[target]\nhost = r\n[target]\nhost = r\nmethod = ICMP\n",
       {"a.conf:5: target \"r\" is already probed by icmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(problemTexts(agent::parseAgentConfig(c.text, "a.conf")), c.problems);
  }
}

TEST(AgentConfigFile, TheSameHostByTwoMethodsIsTwoTargets) {
  // Duplicates are keyed by host and method together, so r by the default method and r by tcp:22
  // are both kept.
  const auto reading = agent::parseAgentConfig("[target]\nhost=r\n[target]\nhost=r\nmethod=tcp:22\n", "a.conf");
  EXPECT_TRUE(reading.ok());
  EXPECT_EQ(reading.config.targets.size(), 2U);
}

TEST(AgentConfigFile, AFileThatCannotBeReadIsOneProblem) {
  const auto reading = agent::readAgentConfigFile("/nonexistent/agent.conf");
  EXPECT_EQ(problemTexts(reading),
            std::vector<std::string>{"/nonexistent/agent.conf: cannot be read: No such file or directory"});
}

TEST(AgentConfigValues, Durations) {
  struct Case {
    const char* text;
    std::optional<std::chrono::milliseconds> value;
  };
  // Only whole numbers with ms, s or m are accepted. 0s parses because the 100ms-to-60m range
  // named in the config's messages is not enforced by parseDuration. Fractions, signs, inner
  // spaces, hours and a number too large to hold all give nullopt.
  const std::vector<Case> cases = {
      {"1500ms", 1500ms}, {"1s", 1s},         {"2m", 2min},       {"0s", 0ms},
      {"1", std::nullopt}, {"1.5s", std::nullopt}, {"-1s", std::nullopt}, {"1 s", std::nullopt},
      {"s", std::nullopt}, {"1h", std::nullopt},   {"99999999999999999999s", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(agent::parseDuration(c.text), c.value) << c.text;
}

}  // namespace
