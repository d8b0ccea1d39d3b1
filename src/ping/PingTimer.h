// The overlay's ping timer: a timer with the period rules the settings
// window relies on. A period of 0 ms keeps it enabled but silent; a period
// outside 0..65535 ms is refused and the previous one kept; a new period
// restarts the countdown.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <string_view>

namespace ping {

class PingTimer : public QObject {
  Q_OBJECT

 public:
  static constexpr std::int64_t kLongestPeriodMs = 65535;

  explicit PingTimer(QObject* parent = nullptr);

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  std::int32_t interval() const { return interval_; }
  // False when the period is refused (outside 0..65535 ms).
  bool setInterval(std::int64_t periodMs);
  // Whether ticks are actually coming.
  bool isFiring() const { return timer_.isActive(); }
  // Until the next tick; negative when none is coming.
  int remainingMs() const { return timer_.remainingTime(); }

  // The overlay's load: the period is the integer value of the interval text
  // (0 when it does not convert); the timer starts at 250 ms and is then
  // given the period, so the first tick comes one full period later.
  void startWithPeriodText(std::string_view intervalText);

  // The interval box changed: empty text or "0" changes nothing; otherwise
  // the period is the text as an integer (0, which silences the timer, when
  // it does not convert) times 1000 ms.
  void applyPeriodText(std::string_view intervalText);

 signals:
  void Timer();

 private:
  void restart();

  QTimer timer_;
  bool enabled_ = false;
  std::int32_t interval_ = 0;
};

}  // namespace ping
