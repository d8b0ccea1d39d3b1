// The probe figures in the Prometheus text exposition format (version
// 0.0.4): per target, a round-trip histogram with buckets around the colour
// thresholds, probe counts by result, and the loss ratio and jitter of the
// last hundred probes, and how the last probe was measured.
#pragma once

#include "insight/LagVerdict.h"
#include "insight/ProbeWindow.h"
#include "insight/path/HopWindow.h"
#include "insight/path/PathReading.h"
#include "ping/StatusTable.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace history {

class MetricsExposition {
 public:
  // Buckets around the colour thresholds, unless bounds are given (in whole
  // microseconds; the agent gives finer ones, from 50 us).
  explicit MetricsExposition(const ping::LatencyThresholds& thresholds, std::vector<std::int64_t> boundsUs = {});

  // method is how the probe was measured ("icmp", "tcp:443"); the last one
  // per target is shown.
  void add(const std::string& target, const insight::ProbeSample& sample, std::uint32_t status,
           const std::string& method = "icmp");
  // The last gateway probe (no time when it failed) and the verdict drawn
  // from it; shown once the first gateway probe came back.
  void setGateway(const std::string& gateway, std::optional<std::chrono::microseconds> roundTrip,
                  insight::LagVerdict verdict);
  // The hops on the path to target, in order, and the reading of them;
  // shown once a round of the path was done. forgetPath drops the series
  // when the path is no longer probed (another target, or none).
  void setPath(const std::string& target, std::vector<insight::path::HopFigures> hops,
               const insight::path::PathReading& reading);
  void forgetPath(const std::string& target) { paths_.erase(target); }
  std::string render() const;

  // Targets without a probe for this long (on the samples' monotonic
  // clock, measured from the newest sample of any target) leave the
  // exposition, so a target removed from the list, or a half-typed one
  // probed for a tick, leaves no frozen series behind. Zero: kept for good.
  // A label and the address probed, shown on every series of a target that
  // was added (the agent names its targets; the desktop program does not,
  // and its series keep the target alone).
  void describe(const std::string& target, const std::string& label, const std::string& address);

  void forgetTargetsIdleFor(std::chrono::milliseconds idle) { idle_ = idle; }

  // Upper bounds in seconds, ascending, without +Inf.
  const std::vector<double>& bucketBounds() const { return bounds_; }

 private:
  struct Target {
    std::vector<std::uint64_t> bucketCounts;  // not cumulative; one per bound, then +Inf
    std::uint64_t count = 0;
    double sumSeconds = 0;
    std::uint64_t success = 0, timeout = 0, error = 0;
    insight::ProbeWindow window;
    std::string method;
    std::int64_t lastMonotonicMs = 0;
    std::string label, address;
  };
  static std::string labelsOf(const std::string& name, const Target& t);
  std::vector<std::int64_t> boundsUs_;
  std::vector<double> bounds_;  // the same in seconds
  std::map<std::string, Target> targets_;
  std::chrono::milliseconds idle_{0};
  struct Gateway {
    std::string address;
    std::optional<std::chrono::microseconds> roundTrip;
    insight::LagVerdict verdict = insight::LagVerdict::None;
  };
  std::optional<Gateway> gateway_;
  struct Path {
    std::vector<insight::path::HopFigures> hops;
    insight::path::PathReading reading;
  };
  std::map<std::string, Path> paths_;
  void renderPaths(std::string& out) const;
};

// Whole microseconds as seconds, written exactly ("0.225", "1.2", "3"): a
// bucket bound a Prometheus user reads is the bound that is compared with.
std::string secondsText(std::int64_t us);

// A label value with backslash, double quote and line feed escaped.
std::string escapeLabelValue(const std::string& value);

}  // namespace history
