#include "app/history/HistoryWindowHost.h"

#include <QTimer>

#include <malloc.h>

namespace app {

HistoryWindowHost::HistoryWindowHost(std::function<HistoryWindowSettings()> settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {}

HistoryWindowHost::~HistoryWindowHost() { delete window_.data(); }

HistoryWindow* HistoryWindowHost::open() {
  if (!window_) {
    // Qt deletes it when it closes; the guarded pointer then reads null.
    window_ = new HistoryWindow(settings_ ? settings_() : HistoryWindowSettings{});
    window_->setAttribute(Qt::WA_DeleteOnClose);
    // What the window's reads and drawing took goes back to the system once
    // it is gone, not only to the allocator's free lists.
    connect(window_, &QObject::destroyed, this, [] { QTimer::singleShot(0, [] { malloc_trim(0); }); });
    emit windowCreated(window_);
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
  return window_;
}

}  // namespace app
