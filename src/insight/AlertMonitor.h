// Decides when the user is told that the connection turned bad or came
// back. Fed with every probe's outcome and the time it was known; knows
// nothing of windows or buses, so the debounce can be checked probe by probe
// with made-up times.
#pragma once

#include "insight/ProbeStatistics.h"

#include <cstdint>
#include <deque>
#include <optional>

namespace insight {

struct AlertRules {
  bool enabled = false;
  // Bad: this many red probes in a row (a lost probe is red) ...
  int redProbes = 3;
  // ... or more than this share of the probes of the last minute lost.
  int lossPercent = 20;
  // Good again: this many probes in a row below the red limit, with the
  // loss of the last minute back at or under lossPercent.
  int goodProbes = 3;
  bool operator==(const AlertRules&) const = default;
};

enum class AlertKind { Bad, Recovered };

class AlertMonitor {
 public:
  static constexpr std::int64_t kLossSpanMs = 60 * 1000;
  // The shortest time between two notifications of the same kind.
  static constexpr std::int64_t kRepeatGapMs = 60 * 1000;

  enum class State { Unknown, Good, Bad };

  explicit AlertMonitor(AlertRules rules = {});

  // Takes the new rules from the next probe on; what was seen so far is
  // kept, so switching alerts on does not start over. Switching them off
  // forgets what the user was told: switched on again, the state then is a
  // new start and is not announced.
  void setRules(const AlertRules& rules);
  const AlertRules& rules() const { return rules_; }

  // One probe: nowMs on a clock that never goes back (CLOCK_BOOTTIME, so
  // sleep counts as time passed); red means no reply, or a reply at or over
  // the red limit. Returns what to tell the user, if anything.
  std::optional<AlertKind> add(std::int64_t nowMs, bool received, bool red);
  // The same for a stamped sample, on its CLOCK_BOOTTIME time. A lost probe
  // that slept through its wait (see computeStatistics) says nothing about
  // the network and is left out, so waking from a suspend raises no alert.
  std::optional<AlertKind> add(const ProbeSample& sample, bool red);

  State state() const { return state_; }
  // For the notification's text: the current run of red probes, and the
  // share of the last minute's probes that were lost (as of the last add).
  int redRun() const { return redRun_; }
  int goodRun() const { return goodRun_; }
  double lastMinuteLossPercent() const;

 private:
  bool lossAbove(std::int64_t nowMs);

  AlertRules rules_;
  State state_ = State::Unknown;
  // What the user last heard; Unknown until the first state is settled,
  // which is taken as it is and never announced.
  State told_ = State::Unknown;
  int redRun_ = 0;
  int goodRun_ = 0;
  struct Seen {
    std::int64_t atMs;
    bool received;
  };
  std::deque<Seen> lastMinute_;
  std::optional<std::int64_t> previousClockOffset_;
  std::optional<std::int64_t> lastBadMs_;
  std::optional<std::int64_t> lastRecoveredMs_;
};

}  // namespace insight
