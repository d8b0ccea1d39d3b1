/*
 * Tests how command-line arguments combine with a config file into an agent config. Each test
 * writes its files into a fresh temporary folder and parses the arguments with
 * parseAgentCommandLine. Only then does it pass the result and a default path to loadAgentConfig,
 * so parse errors and load problems are checked at separate stages.
 */
#include "agent/AgentCommandLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A config file in a folder of the test's own, gone afterwards.
class ConfigFolder {
 public:
  // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array. The destructor
  // removes the folder together with everything in it.
  ConfigFolder() {
    char pattern[] = "/tmp/velmora-agent-config-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~ConfigFolder() { std::filesystem::remove_all(path_); }
  std::string write(const std::string& name, const std::string& text) const {
    const std::string file = path_ + "/" + name;
    // The stream is a temporary, so the file is flushed and closed before write returns its path.
    std::ofstream(file) << text;
    return file;
  }
  std::string path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

TEST(AgentCommandLine, OptionsOverrideTheFileAndHostsReplaceItsTargets) {
  ConfigFolder folder;
  const std::string file =
      folder.write("agent.conf", "[agent]\nperiod = 5s\nsize = 56\n[target]\nhost = from-file\n");
  // The command line's 2s beats the file's 5s and the file's size 56 stays. The two hosts replace
  // the file's from-file target, and the word after -- counts as a host even though it starts with
  // a dash.
  const auto line = agent::parseAgentCommandLine(
      {"--config", file, "--listen", "127.0.0.1:9500", "--period=2s", "host1", "--", "-odd-host"});
  ASSERT_TRUE(line.errors.empty());
  const auto reading = agent::loadAgentConfig(line, folder.path("unused.conf"));
  ASSERT_TRUE(reading.ok()) << reading.problems.front().text();
  EXPECT_EQ(reading.config.listen.port, 9500);
  EXPECT_EQ(reading.config.period, 2s) << "the command line wins";
  EXPECT_EQ(reading.config.payloadBytes, 56) << "the file's other values stay";
  ASSERT_EQ(reading.config.targets.size(), 2U);
  EXPECT_EQ(reading.config.targets[0].host, "host1");
  EXPECT_EQ(reading.config.targets[1].host, "-odd-host");
}

TEST(AgentCommandLine, WhatIsRefused) {
  ConfigFolder folder;
  const std::string noTargets = folder.write("empty.conf", "[agent]\nperiod = 1s\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;  // from the command line's parse or from loading
  };
  // The empty argument list falls back to the default path, which does not exist in the folder, so
  // that case fails at loading.
  const std::vector<Case> cases = {
      {{"--colour", "red", "h"}, "unknown option --colour"},
      {{"h", "--listen"}, "--listen needs a value"},
      {{"--period", "1", "h"}, "command line: \"period\" cannot be \"1\": expected a duration from 100ms to 60m, such as 1s"},
      {{"--config", folder.path("missing.conf"), "h"},
       folder.path("missing.conf") + ": cannot be read: No such file or directory"},
      {{"--config", noTargets}, noTargets + ": no targets: add a [target] section or name hosts on the command line"},
      {{}, folder.path("default.conf") + ": cannot be read: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const auto line = agent::parseAgentCommandLine(c.arguments);
    // A case that fails at parsing is compared with the first parse error and never reaches
    // loading.
    if (!line.errors.empty()) {
      EXPECT_EQ(line.errors.front(), c.problem);
      continue;
    }
    const auto reading = agent::loadAgentConfig(line, folder.path("default.conf"));
    ASSERT_FALSE(reading.ok());
    EXPECT_EQ(reading.problems.front().text(), c.problem);
  }
}

TEST(AgentCommandLine, HostsAloneNeedNoDefaultFile) {
  ConfigFolder folder;
  const auto reading =
      agent::loadAgentConfig(agent::parseAgentCommandLine({"127.0.0.1"}), folder.path("missing.conf"));
  ASSERT_TRUE(reading.ok());
  EXPECT_EQ(reading.config.targets.size(), 1U);
}

TEST(AgentCommandLine, DefaultConfigPath) {
  // When the first argument is true, the fixed system path is used. Otherwise an absolute second
  // argument is used, and a relative or null one falls back to the third argument with .config
  // added.
  EXPECT_EQ(agent::defaultAgentConfigPath(true, "/x", "/home/u"), "/etc/velmora/agent.conf");
  EXPECT_EQ(agent::defaultAgentConfigPath(false, "/x", "/home/u"), "/x/velmora/agent.conf");
  EXPECT_EQ(agent::defaultAgentConfigPath(false, "relative", "/home/u"), "/home/u/.config/velmora/agent.conf");
  EXPECT_EQ(agent::defaultAgentConfigPath(false, nullptr, "/home/u"), "/home/u/.config/velmora/agent.conf");
}

}  // namespace
