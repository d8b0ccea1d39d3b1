// One hop's last rounds and the figures mtr users read for it: the
// responder, loss, sent, last, average, best, worst, standard deviation
// and jitter (the mean difference between successive replies, as the
// history window's range jitter).
#pragma once

#include "insight/ProbeStatistics.h"
#include "insight/path/PathReading.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace insight::path {

struct HopFigures {
  std::optional<std::string> address;  // who answered last; none before any answer
  std::size_t sent = 0;
  double lossPercent = 0;
  std::optional<double> lastMs, avgMs, bestMs, worstMs, stddevMs, jitterMs;
  std::optional<double> medianMs;
};

class HopWindow {
 public:
  explicit HopWindow(std::size_t rounds) : rounds_(rounds ? rounds : 1) {}

  // One round's probe to this hop, and who answered it (nobody when it
  // was lost).
  void add(const ProbeSample& sample, const std::optional<std::string>& responder);

  HopFigures figures() const;
  // What a path reading needs of this hop.
  HopSummary summary() const;

 private:
  std::size_t rounds_;
  std::deque<ProbeSample> samples_;
  std::optional<std::string> address_;
  std::optional<double> lastMs_;
};

}  // namespace insight::path
