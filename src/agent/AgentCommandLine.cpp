/*
 * Turns the agent's arguments into hosts, [agent] key values and a config path, then lays them
 * over the config file. parseAgentCommandLine only records: it reads no files and collects errors
 * instead of stopping at the first one. loadAgentConfig then reads the named or default file and
 * applies each recorded value through setAgentValue in command-line order. Hosts from the command
 * line replace the file's targets. defaultAgentConfigPath supplies the file path loadAgentConfig
 * uses when no --config was given.
 */
#include "agent/AgentCommandLine.h"

#include "agent/AgentConfigValues.h"

#include <sys/stat.h>

namespace agent {
namespace {

// Each option and the [agent] key it sets.
struct ValueOption {
  const char* option;
  const char* key;
};
// --config is left out of this table because it sets the file path rather than an [agent] key, and
// parseAgentCommandLine checks for it by name.
constexpr ValueOption kValueOptions[] = {
    {"--listen", "listen"},   {"--period", "period"},   {"--timeout", "timeout"},
    {"--method", "method"},   {"--size", "size"},       {"--history", "history"},
    {"--history-days", "history_days"}, {"--metric-names", "metric_names"},
};

// A null result means the option sets no key; the caller reports it as unknown unless it is
// --config.
const ValueOption* valueOption(const std::string& option) {
  for (const ValueOption& o : kValueOptions)
    if (option == o.option) return &o;
  return nullptr;
}

// Any successful stat counts, so a directory at the path also exists here.
bool exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

AgentCommandLine parseAgentCommandLine(const std::vector<std::string>& arguments) {
  AgentCommandLine line;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    // The empty string, anything not starting with '-', and everything after "--" are hosts; a
    // lone "-" starts with '-' and so is reported as an unknown option.
    if (optionsEnded || argument.empty() || argument.front() != '-') {
      line.hosts.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      line.help = true;
      continue;
    }
    if (argument == "--version") {
      line.version = true;
      continue;
    }
    // "--listen=ADDRESS" and "--listen ADDRESS" alike.
    std::optional<std::string> value;
    // The split is at the first '=', so "--period=a=b" gives the value "a=b". "--help=x" matched
    // nothing above and ends up as the unknown option "--help".
    if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
      value = argument.substr(equals + 1);
      argument.resize(equals);
    }
    const ValueOption* option = valueOption(argument);
    if (argument != "--config" && !option) {
      line.errors.push_back("unknown option " + argument);
      continue;
    }
    // Without '=', the next argument is taken as the value even if it starts with '-'. A value
    // option in last place only records an error.
    if (!value) {
      if (i + 1 == arguments.size()) {
        line.errors.push_back(argument + " needs a value");
        continue;
      }
      value = arguments[++i];
    }
    // Every value is kept in order, repeats included, so later ones win when applied; a repeated
    // --config keeps the last path.
    if (option) line.values.emplace_back(option->key, *value);
    else line.configPath = *value;
  }
  return line;
}

std::string defaultAgentConfigPath(bool root, const char* xdgConfigHome, const char* home) {
  if (root) return "/etc/velmora/agent.conf";
  // A relative XDG_CONFIG_HOME is invalid and is ignored, as the base
  // directory rules say.
  if (xdgConfigHome && xdgConfigHome[0] == '/') return std::string(xdgConfigHome) + "/velmora/agent.conf";
  // With HOME unset or empty the result is "/.config/velmora/agent.conf".
  return std::string(home && home[0] ? home : "") + "/.config/velmora/agent.conf";
}

AgentConfigReading loadAgentConfig(const AgentCommandLine& commandLine, const std::string& defaultPath) {
  AgentConfigReading reading;
  const bool fileNamed = commandLine.configPath.has_value();
  const std::string path = fileNamed ? *commandLine.configPath : defaultPath;
  // Without a named file, hosts on the command line are enough; a named
  // file must be there.
  if (fileNamed || commandLine.hosts.empty() || exists(path)) reading = readAgentConfigFile(path);

  for (const auto& [key, value] : commandLine.values)
    if (const auto refused = setAgentValue(reading.config, key, value))
      reading.problems.push_back({"", 0, refused->message});
  if (!commandLine.hosts.empty()) {
    reading.config.targets.clear();
    for (const std::string& host : commandLine.hosts) reading.config.targets.push_back({host, "", std::nullopt, 0});
  }
  // Checked after the hosts have replaced the targets, so hosts on the command line satisfy it.
  if (reading.ok() && reading.config.targets.empty())
    reading.problems.push_back({path, 0, "no targets: add a [target] section or name hosts on the command line"});
  return reading;
}

std::string agentUsage() {
  return "Usage: velmora-agent [OPTION]... [HOST]...\n"
         "Probes each HOST (or the [target] sections of the config file) and serves\n"
         "the figures at /metrics for Prometheus.\n"
         "\n"
         "  --config FILE         read FILE instead of the default config file\n"
         "  --listen ADDRESS:PORT where the metrics endpoint listens (127.0.0.1:9374)\n"
         "  --period DURATION     time between probes of one target (1s)\n"
         "  --timeout DURATION    how long to wait for an answer (1s)\n"
         "  --method METHOD       auto, icmp or tcp:PORT (auto)\n"
         "  --size BYTES          echo payload size (32)\n"
         "  --history PATH|off    keep every probe in a history file (off)\n"
         "  --history-days DAYS   days of history to keep (30)\n"
         "  --metric-names NAMES  velmora or smokeping (velmora)\n"
         "  -h, --help            show this help and exit\n"
         "      --version         show the version and exit\n"
         "\n"
         "HOSTs given here replace the file's targets. Durations take a unit: 500ms, 1s, 2m.\n"
         "The config file is /etc/velmora/agent.conf for root, else\n"
         "$XDG_CONFIG_HOME/velmora/agent.conf; its format is in the agent's documentation.\n";
}

}  // namespace agent
