// What the headless agent probes and how, as its config file and command
// line give it. Plain C++ with no Qt, so the agent stays a small server
// program.
#pragma once

#include "history/ListenAddressText.h"
#include "ping/ProbeChoice.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace agent {

// Which metric names the endpoint uses: the program's own, or the names
// of the SmokePing prober for Prometheus, so existing dashboards keep
// working.
enum class MetricNames { Velmora, Smokeping };

struct AgentTarget {
  std::string host;                       // name or address, as written
  std::string label;                      // optional, e.g. "uplink"
  std::optional<ping::ProbeChoice> method;  // none: the agent's method
  int line = 0;                           // where it was defined; 0 = command line
};

struct AgentConfig {
  history::ListenAddressText listen{"127.0.0.1", 9374, false};
  std::chrono::milliseconds period{1000};
  std::chrono::milliseconds timeout{1000};
  ping::ProbeChoice method;  // auto
  int payloadBytes = 32;
  std::optional<std::string> historyPath;  // none: no history (the default on servers)
  int historyDays = 30;
  MetricNames names = MetricNames::Velmora;
  std::vector<AgentTarget> targets;

  // The method a target is probed with.
  ping::ProbeChoice methodOf(const AgentTarget& target) const { return target.method.value_or(method); }
};

// One thing wrong with the configuration, where it was found.
struct ConfigProblem {
  std::string file;  // empty: the command line
  int line = 0;      // 0: the file as a whole
  std::string message;
  // "agent.conf:12: unknown key \"colour\" in [target]"
  std::string text() const;
};

}  // namespace agent
