// A widget as the window object a dialog is centred over: its handle comes
// from the runner's handle table; a widget that has gone has none.
#pragma once

#include <QPointer>
#include <QWidget>

#include "dialogs/WindowObject.h"
#include "dialogs/qt/QtWindowHandles.h"

namespace dialogs {

class WidgetWindow : public WindowObject {
 public:
  WidgetWindow(QWidget* widget, QtWindowHandles& handles) : widget_(widget), handles_(handles) {}
  std::optional<std::int32_t> hwnd() const override {
    if (!widget_) return std::nullopt;
    return handles_.handleOf(widget_.data());
  }

 private:
  QPointer<QWidget> widget_;
  QtWindowHandles& handles_;
};

}  // namespace dialogs
