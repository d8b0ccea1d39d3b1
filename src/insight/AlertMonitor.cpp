/*
 * Debounces probe outcomes into bad and recovered notifications. Each add updates run counters and
 * a one-minute loss window, then settles a Good or Bad state. That state is compared with what the
 * user was last told, and repeats of one kind within a minute are held back.
 */
#include "insight/AlertMonitor.h"

namespace insight {

AlertMonitor::AlertMonitor(AlertRules rules) : rules_(rules) {}

void AlertMonitor::setRules(const AlertRules& rules) {
  // With told_ cleared, the first settled state after alerts are switched back on becomes a silent
  // baseline.
  if (!rules.enabled) told_ = State::Unknown;
  rules_ = rules;
}

bool AlertMonitor::lossAbove(std::int64_t nowMs) {
  while (!lastMinute_.empty() && nowMs - lastMinute_.front().atMs >= kLossSpanMs) lastMinute_.pop_front();
  if (lastMinute_.empty()) return false;
  std::size_t lost = 0;
  for (const Seen& seen : lastMinute_)
    if (!seen.received) ++lost;
  // lost / count > lossPercent / 100, in whole numbers.
  return lost * 100 > static_cast<std::size_t>(rules_.lossPercent < 0 ? 0 : rules_.lossPercent) * lastMinute_.size();
}

std::optional<AlertKind> AlertMonitor::add(const ProbeSample& sample, bool red) {
  const std::int64_t offset = sample.boottimeMs - sample.monotonicMs;
  // The boottime-minus-monotonic gap grows only while the machine sleeps, so a growth of
  // kSuspendGapMs since the previous sample marks a suspend.
  const bool slept = previousClockOffset_ && offset - *previousClockOffset_ >= kSuspendGapMs;
  previousClockOffset_ = offset;
  if (slept && !sample.received) return std::nullopt;
  return add(sample.boottimeMs, sample.received, red);
}

double AlertMonitor::lastMinuteLossPercent() const {
  if (lastMinute_.empty()) return 0;
  std::size_t lost = 0;
  for (const Seen& seen : lastMinute_)
    if (!seen.received) ++lost;
  return 100.0 * static_cast<double>(lost) / static_cast<double>(lastMinute_.size());
}

std::optional<AlertKind> AlertMonitor::add(std::int64_t nowMs, bool received, bool red) {
  red = red || !received;
  redRun_ = red ? redRun_ + 1 : 0;
  goodRun_ = red ? 0 : goodRun_ + 1;
  lastMinute_.push_back({nowMs, received});
  const bool lossy = lossAbove(nowMs);

  const bool bad = redRun_ >= rules_.redProbes || lossy;
  const bool good = goodRun_ >= rules_.goodProbes && !lossy;
  // When neither condition holds the previous state stays, so probes between the two thresholds
  // change nothing.
  if (bad && state_ != State::Bad) {
    state_ = State::Bad;
  } else if (good && state_ != State::Good) {
    state_ = State::Good;
  }

  if (!rules_.enabled || state_ == State::Unknown) return std::nullopt;
  if (told_ == State::Unknown) {
    told_ = state_;
    return std::nullopt;
  }
  if (state_ == told_) return std::nullopt;
  // The user hears of a change only once per gap and kind; a change that
  // has to wait is told at the first probe after the gap if it still holds.
  std::optional<std::int64_t>& last = state_ == State::Bad ? lastBadMs_ : lastRecoveredMs_;
  // Bad told at 0 and Bad again at 30000 is held back; told_ is left alone, so a Bad still holding
  // at 60000 or later is announced.
  if (last && nowMs - *last < kRepeatGapMs) return std::nullopt;
  last = nowMs;
  told_ = state_;
  return state_ == State::Bad ? AlertKind::Bad : AlertKind::Recovered;
}

}  // namespace insight
