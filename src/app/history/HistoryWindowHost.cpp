#include "app/history/HistoryWindowHost.h"

namespace app {

HistoryWindowHost::HistoryWindowHost(std::function<HistoryWindowSettings()> settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {}

HistoryWindowHost::~HistoryWindowHost() { delete window_.data(); }

HistoryWindow* HistoryWindowHost::open() {
  if (!window_) {
    // Qt deletes it when it closes; the guarded pointer then reads null.
    window_ = new HistoryWindow(settings_ ? settings_() : HistoryWindowSettings{});
    window_->setAttribute(Qt::WA_DeleteOnClose);
    emit windowCreated(window_);
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
  return window_;
}

}  // namespace app
