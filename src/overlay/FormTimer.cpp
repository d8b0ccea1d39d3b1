#include "overlay/FormTimer.h"

namespace overlay {

FormTimer::FormTimer(QObject* parent) : QObject(parent) {
  connect(&timer_, &QTimer::timeout, this, &FormTimer::Timer);
}

void FormTimer::setEnabled(bool enabled) {
  enabled_ = enabled;
  restart();
}

void FormTimer::setInterval(int milliseconds) {
  interval_ = milliseconds;
  restart();
}

void FormTimer::restart() {
  timer_.stop();
  // An interval of 0 never fires (a QTimer would fire continuously).
  if (enabled_ && interval_ > 0) timer_.start(interval_);
}

}  // namespace overlay
