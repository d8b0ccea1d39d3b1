// Opens the history window on demand and lets it go when it closes: the
// program carries none of its memory while nobody looks at the history.
#pragma once

#include "app/history/HistoryWindow.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace app {

class HistoryWindowHost : public QObject {
  Q_OBJECT
 public:
  // settings is asked each time the window is created, so it sees the
  // thresholds and period of that moment.
  explicit HistoryWindowHost(std::function<HistoryWindowSettings()> settings, QObject* parent = nullptr);
  ~HistoryWindowHost() override;

  // Shows the window, creating it first when none is open, and brings it
  // forward.
  HistoryWindow* open();
  // The open window, or nullptr.
  HistoryWindow* window() const { return window_; }

 signals:
  // A window was created; another page (the options) can be added here.
  void windowCreated(app::HistoryWindow* window);

 private:
  std::function<HistoryWindowSettings()> settings_;
  QPointer<HistoryWindow> window_;
};

}  // namespace app
