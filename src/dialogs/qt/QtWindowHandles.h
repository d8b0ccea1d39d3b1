// 32-bit window handles for Qt widgets, as dialog records and hooks pass
// windows. Widgets are registered on first use; a handle whose widget has
// gone resolves to nothing. A handle that was never registered is tried as a
// native window id, so an owner window can be given by its winId().
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <map>

namespace dialogs {

class QtWindowHandles {
 public:
  std::int32_t handleOf(QWidget* widget);
  QWidget* widget(std::int32_t handle) const;

  void setMessageResult(std::int32_t handle, std::int32_t value) { results_[handle] = value; }
  std::int32_t messageResult(std::int32_t handle) const;

 private:
  std::map<std::int32_t, QPointer<QWidget>> widgets_;
  std::map<std::int32_t, std::int32_t> results_;
  // Well above small numbers callers use as flags or -1 for "no window".
  std::int32_t next_ = 0x10000;
};

}  // namespace dialogs
