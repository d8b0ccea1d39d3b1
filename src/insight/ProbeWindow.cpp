#include "insight/ProbeWindow.h"

#include <algorithm>

namespace insight {

void ProbeWindow::add(const ProbeSample& sample) {
  samples_.push_back(sample);
  // Drop from the front what neither view can still need: beyond the last
  // kRecentCount and older than the span.
  while (samples_.size() > kRecentCount &&
         sample.boottimeMs - samples_.front().boottimeMs > kRecentSpanMs)
    samples_.pop_front();
}

ProbeStatistics ProbeWindow::lastProbes() const {
  const std::size_t count = std::min(samples_.size(), kRecentCount);
  const std::vector<ProbeSample> recent(samples_.end() - static_cast<std::ptrdiff_t>(count), samples_.end());
  return computeStatistics(recent);
}

ProbeStatistics ProbeWindow::lastMinutes(std::int64_t nowBoottimeMs) const {
  auto first = std::find_if(samples_.begin(), samples_.end(), [&](const ProbeSample& s) {
    return nowBoottimeMs - s.boottimeMs <= kRecentSpanMs;
  });
  const std::vector<ProbeSample> recent(first, samples_.end());
  return computeStatistics(recent);
}

}  // namespace insight
