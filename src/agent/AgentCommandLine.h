// The agent's command line: options that override the config file's
// [agent] values, and hosts that replace its targets, so
// "velmora-agent --listen 127.0.0.1:9374 host1 host2" needs no file at all.
#pragma once

#include "agent/AgentConfigFile.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace agent {

struct AgentCommandLine {
  std::optional<std::string> configPath;  // --config FILE
  std::vector<std::pair<std::string, std::string>> values;  // [agent] key, value, in the order given
  std::vector<std::string> hosts;
  bool help = false;
  bool version = false;
  std::vector<std::string> errors;
};

AgentCommandLine parseAgentCommandLine(const std::vector<std::string>& arguments);

// Where the config is looked for when --config is not given: the system
// file for root (the service), the user's own file otherwise.
std::string defaultAgentConfigPath(bool root, const char* xdgConfigHome, const char* home);

// The file (the default one may be missing when hosts are given), then
// the command line over it. At least one target must remain.
AgentConfigReading loadAgentConfig(const AgentCommandLine& commandLine, const std::string& defaultPath);

// The usage text for --help.
std::string agentUsage();

}  // namespace agent
