/*
 * Keeps one hop's last rounds in a bounded deque and turns them into mtr-style figures through
 * computeStatistics; summary cuts those down to what a path reading needs.
 */
#include "insight/path/HopWindow.h"

#include <vector>

namespace insight::path {

void HopWindow::add(const ProbeSample& sample, const std::optional<std::string>& responder) {
  samples_.push_back(sample);
  if (samples_.size() > rounds_) samples_.pop_front();
  // A lost round keeps the last known responder.
  if (responder) address_ = responder;
  if (sample.received) lastMs_ = sample.roundTripMs;
}

HopFigures HopWindow::figures() const {
  const std::vector<ProbeSample> samples(samples_.begin(), samples_.end());
  const ProbeStatistics s = computeStatistics(samples);
  HopFigures f;
  f.address = address_;
  f.sent = s.sent;
  f.lossPercent = s.lossPercent;
  f.lastMs = lastMs_;
  f.avgMs = s.avgMs;
  f.bestMs = s.minMs;
  f.worstMs = s.maxMs;
  f.stddevMs = s.stddevMs;
  // The mean absolute difference, not the smoothed RFC 3550 figure.
  f.jitterMs = s.meanAbsoluteDiffMs;
  f.medianMs = s.p50Ms;
  return f;
}

HopSummary HopWindow::summary() const {
  const HopFigures f = figures();
  return HopSummary{f.address, f.sent, f.lossPercent, f.medianMs};
}

}  // namespace insight::path
