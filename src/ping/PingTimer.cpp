/*
 * Wraps a precise QTimer; every change of the enabled flag or period goes through restart, which
 * restarts the countdown, or stops it when disabled or zero.
 */
#include "ping/PingTimer.h"

#include "core/Numbers.h"

namespace ping {
namespace {

constexpr std::int64_t kStartPeriodMs = 250;

std::int64_t periodFromText(std::string_view text) {
  const auto seconds = core::toLong(text);
  // The text counts seconds: "3" gives 3000 ms; text that does not convert gives 0.
  return seconds ? static_cast<std::int64_t>(*seconds) * 1000 : 0;
}

}  // namespace

PingTimer::PingTimer(QObject* parent) : QObject(parent) {
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &PingTimer::Timer);
}

void PingTimer::setEnabled(bool enabled) {
  enabled_ = enabled;
  restart();
}

bool PingTimer::setInterval(std::int64_t periodMs) {
  if (periodMs < 0 || periodMs > kLongestPeriodMs) return false;
  interval_ = static_cast<std::int32_t>(periodMs);
  restart();
  return true;
}

void PingTimer::startWithPeriodText(std::string_view intervalText) {
  const std::int64_t period = periodFromText(intervalText);
  // The 250 ms start value is replaced before it can fire, unless the period is refused, such as
  // 70000 ms, which keeps 250 ms.
  setInterval(kStartPeriodMs);
  setEnabled(true);
  setInterval(period);
}

void PingTimer::applyPeriodText(std::string_view intervalText) {
  if (intervalText.empty() || intervalText == "0") return;
  // "70" gives 70000 ms, which setInterval refuses.
  setInterval(periodFromText(intervalText));
}

void PingTimer::restart() {
  if (enabled_ && interval_ > 0) {
    timer_.start(interval_);  // (re)starts the countdown from now
  } else {
    timer_.stop();
  }
}

}  // namespace ping
