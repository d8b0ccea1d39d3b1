// The recent probes the live statistics look at: the last 100 probes and
// the last five minutes, whichever holds more, kept in the order they came.
#pragma once

#include "insight/ProbeStatistics.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace insight {

class ProbeWindow {
 public:
  static constexpr std::size_t kRecentCount = 100;
  static constexpr std::int64_t kRecentSpanMs = 5 * 60 * 1000;

  void add(const ProbeSample& sample);

  // The last kRecentCount probes.
  ProbeStatistics lastProbes() const;
  // The probes whose outcome came within kRecentSpanMs before nowBoottimeMs
  // (CLOCK_BOOTTIME, so time spent asleep counts as time passed).
  ProbeStatistics lastMinutes(std::int64_t nowBoottimeMs) const;

  std::size_t size() const { return samples_.size(); }

 private:
  std::deque<ProbeSample> samples_;
};

}  // namespace insight
