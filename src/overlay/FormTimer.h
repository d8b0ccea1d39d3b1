// A form's timer control: an interval and an enabled flag. It ticks only
// while enabled with an interval above 0, and setting either restarts the
// countdown, as the form host's timers do.
#pragma once

#include <QObject>
#include <QTimer>

namespace overlay {

class FormTimer : public QObject {
  Q_OBJECT

 public:
  explicit FormTimer(QObject* parent = nullptr);

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  int interval() const { return interval_; }
  void setInterval(int milliseconds);

 signals:
  void Timer();

 private:
  void restart();
  QTimer timer_;
  bool enabled_ = false;
  int interval_ = 0;
};

}  // namespace overlay
