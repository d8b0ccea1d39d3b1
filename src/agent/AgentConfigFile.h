// The agent's config file: an INI-style text of [agent] and [target]
// sections with "key = value" lines (the format is described in
// docs/agent.md). Every mistake is reported with its file and line; none
// is skipped over, since a key misspelt on a server would otherwise go
// unnoticed until the figures were wrong.
#pragma once

#include "agent/AgentConfig.h"

#include <string>
#include <string_view>
#include <vector>

namespace agent {

struct AgentConfigReading {
  AgentConfig config;
  std::vector<ConfigProblem> problems;
  bool ok() const { return problems.empty(); }
};

// fileName is only used in the problems' texts.
AgentConfigReading parseAgentConfig(std::string_view text, const std::string& fileName);

// Reads and parses the file; a file that cannot be read is one problem.
AgentConfigReading readAgentConfigFile(const std::string& path);

}  // namespace agent
