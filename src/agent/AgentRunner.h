// The agent at work: every target probed once a period on one probe engine,
// the probes of different targets spread over the period, each outcome
// counted for the metrics endpoint (and kept in the history when asked).
// No event library: the program's loop polls fds() until nextDeadline() and
// hands over what became ready.
#pragma once

#include "agent/AgentConfig.h"
#include "agent/AgentHistory.h"
#include "agent/HostResolver.h"
#include "agent/SmokepingExposition.h"
#include "history/MetricsEndpoint.h"
#include "history/MetricsExposition.h"
#include "platform/icmp/ProbeEngine.h"

#include <poll.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace agent {

class AgentRunner {
 public:
  using Clock = std::chrono::steady_clock;

  // broker: the raw-socket helper's client, for ICMP where ping sockets
  // are closed; none: ping sockets and TCP only.
  explicit AgentRunner(const AgentConfig& config, platform::icmp::IcmpBrokerClient* broker = nullptr);
  ~AgentRunner();
  AgentRunner(const AgentRunner&) = delete;
  AgentRunner& operator=(const AgentRunner&) = delete;

  // Opens the metrics endpoint; false with error set when it cannot.
  bool listen(std::string& error);
  std::uint16_t port() const { return endpoint_.port(); }

  // A new configuration (SIGHUP): the targets that stay keep their
  // counters; removed ones leave the exposition after five periods.
  void reload(const AgentConfig& config);

  std::vector<pollfd> fds() const;
  std::optional<Clock::time_point> nextDeadline() const;
  void onReady(const pollfd& ready);
  void onDeadline(Clock::time_point now = Clock::now());

  // What a scrape answers now.
  std::string metrics() const;
  // Probes answered so far (for tests and the summary on exit).
  std::uint64_t probesFinished() const { return finished_; }

 private:
  struct Target;
  void adopt(const AgentConfig& config, Clock::time_point now);
  void resolved(const HostResolver::Answer& answer);
  void probe(Target& target, Clock::time_point now);
  void finish(Target& target, const platform::icmp::ProbeAnswer& answer, std::uint32_t status);

  AgentConfig config_;
  platform::icmp::ProbeEngine engine_;
  HostResolver resolver_;
  history::MetricsExposition exposition_;
  SmokepingExposition smokeping_;  // served instead with metric_names = smokeping
  history::MetricsEndpoint endpoint_;
  std::vector<std::unique_ptr<Target>> targets_;
  std::unique_ptr<AgentHistory> history_;  // none: history off
  std::uint64_t finished_ = 0;
};

}  // namespace agent
