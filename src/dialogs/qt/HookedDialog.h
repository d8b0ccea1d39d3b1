// A Qt dialog that reports to a dialog hook the way the platform's dialogs do:
// WM_INITDIALOG when it is first shown (its size and place are known by then,
// so a handler can centre it), WM_COMMAND with IDOK or IDCANCEL when a button
// closes it, and WM_DESTROY when the runner is done with it.
#pragma once

#include <QDialog>
#include <QShowEvent>

#include <cstdint>
#include <utility>

#include "dialogs/DialogFlags.h"
#include "dialogs/DialogRecords.h"
#include "dialogs/qt/QtWindowHandles.h"

namespace dialogs {

template <typename Base>
class HookedDialog : public Base {
 public:
  template <typename... Args>
  HookedDialog(HookProc hook, QtWindowHandles& handles, Args&&... args)
      : Base(std::forward<Args>(args)...), hook_(hook), handles_(handles) {}

  // The window the hook is told about; the dialog itself unless changed.
  void setHookWindow(QWidget* window) { hookWindow_ = window; }
  std::int32_t hookHandle() { return handles_.handleOf(hookWindow_ ? hookWindow_ : this); }

  std::int32_t sendToHook(std::uint32_t msg, std::intptr_t wParam = 0, std::intptr_t lParam = 0) {
    return hook_ ? hook_(hookHandle(), msg, wParam, lParam) : 0;
  }
  std::int32_t notifyHook(std::int32_t code) {
    NotifyHeader header;
    header.hwndFrom = hookHandle();
    header.code = code;
    return sendToHook(WM_NOTIFY, 0, reinterpret_cast<std::intptr_t>(&header));
  }
  // Called once after the modal run, before the dialog goes.
  void finish() { sendToHook(WM_DESTROY); }

 protected:
  void showEvent(QShowEvent* event) override {
    Base::showEvent(event);
    if (initialised_) return;
    initialised_ = true;
    sendToHook(WM_INITDIALOG);
    afterInitDialog();
  }
  void done(int result) override {
    if (!allowClose(result)) return;
    Base::done(result);
  }
  virtual void afterInitDialog() {}
  // Whether the dialog may close with result; the default reports the button.
  virtual bool allowClose(int result) {
    sendToHook(WM_COMMAND, result == QDialog::Accepted ? IDOK : IDCANCEL, 0);
    return true;
  }
  bool hooked() const { return hook_ != nullptr; }
  QtWindowHandles& handles() { return handles_; }

 private:
  HookProc hook_;
  QtWindowHandles& handles_;
  QWidget* hookWindow_ = nullptr;
  bool initialised_ = false;
};

}  // namespace dialogs
