// The further targets' schedule: each is probed once a period, at the same
// period as the settings window's target, and the probes are spread over
// the period instead of leaving in one burst: with n targets in all, the
// k-th further one leaves k/n of a period after the first target's tick.
// Each keeps its place in time on the steady clock, so a late turn of the
// loop does not shift the next one. Targets that stay in a changed list
// keep their probes in flight.
#pragma once

#include "ping/ProbeEngineDriver.h"
#include "ping/TargetProbe.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ping {

struct WatchedTarget {
  std::string target;
  std::string label;  // empty: none
  ProbeChoice method;
  bool operator==(const WatchedTarget&) const = default;
};

class TargetCycles {
 public:
  using Clock = std::chrono::steady_clock;
  // The first target's timer as it runs now: its period (zero or less: it
  // is stopped, and so are the further targets) and how long until its next
  // tick (negative: unknown).
  struct FirstTarget {
    std::chrono::milliseconds period{0};
    std::chrono::milliseconds untilNextTick{-1};
  };
  using Finished = std::function<void(const WatchedTarget& target, const TargetProbe::Result& result)>;

  TargetCycles(platform::icmp::NetworkApi& network, platform::icmp::ProbeEngine& engine,
               std::function<FirstTarget()> firstTarget, std::function<EchoParameters()> parameters,
               Finished finished);
  TargetCycles(const TargetCycles&) = delete;
  TargetCycles& operator=(const TargetCycles&) = delete;

  void setTargets(const std::vector<WatchedTarget>& targets);
  std::vector<WatchedTarget> targets() const;

  // Each target's next departure, in list order (for the tests).
  std::vector<Clock::time_point> departures() const;

 private:
  struct Entry {
    WatchedTarget target;
    std::unique_ptr<TargetProbe> probe;
    Clock::time_point due{};
  };
  // Places every target k/n of a period after the first target's tick.
  void spread(Clock::time_point now);
  void turn();
  void arm(Clock::time_point now);

  platform::icmp::NetworkApi& network_;
  platform::icmp::ProbeEngine& engine_;
  std::function<FirstTarget()> firstTarget_;
  std::function<EchoParameters()> parameters_;
  Finished finished_;
  std::shared_ptr<ProbeEngineDriver> driver_;  // shared with target 1 and the gateway
  std::vector<Entry> entries_;
  std::chrono::milliseconds period_{0};
  QTimer timer_;
};

}  // namespace ping
