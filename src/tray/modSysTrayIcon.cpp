/*
 * Holds the hidden window's procedure and the TaskbarCreated message number that is shared by the
 * whole process. The number is registered lazily, on the first message any hidden window receives,
 * and again on a user change. kProcessMessage and the taskbar message are relayed to the icon
 * object stored in the window's user-data slot, and every message then goes on to the default
 * procedure.
 */
#include "tray/modSysTrayIcon.h"

#include "tray/clsSysTrayIcon.h"

namespace tray::modSysTrayIcon {

// Zero means not registered yet, and the procedure's third branch refuses to match while it is
// zero.
std::uint32_t TaskbarCreatedMsg = 0;
bool TaskbarMsgReady = false;

platform::LResult HiddenWndProc(platform::Hwnd window, std::uint32_t message, platform::WParam wParam,
                                platform::LParam lParam) {
  if (!TaskbarMsgReady) RegisterTaskbarCreated();

  if (message == platform::WM_USERCHANGED) {
    TaskbarCreatedMsg = platform::registerWindowMessage("TaskbarCreated");
    platform::changeWindowMessageFilter(TaskbarCreatedMsg, platform::MSGFLT_ADD);
  } else if (message == kProcessMessage) {
    // The pointer is looked up on each message; when the slot yields null, nothing is called.
    clsSysTrayIcon* icon = ObjFromPtr(platform::getWindowLong(window, platform::GWL_USERDATA));
    if (icon) icon->ProcessMessage(wParam, lParam);
    ClearObjRef(icon);
  } else if (message == TaskbarCreatedMsg && TaskbarCreatedMsg != 0) {
    clsSysTrayIcon* icon = ObjFromPtr(platform::getWindowLong(window, platform::GWL_USERDATA));
    if (icon) icon->TriggerTaskbarEvent(QStringLiteral("modSysTrayIcon"));
    ClearObjRef(icon);
  }
  // The handler above may have closed this very window (a reload does);
  // the default procedure then finds no window and returns 0.
  return platform::defWindowProc(window, message, wParam, lParam);
}

void RegisterTaskbarCreated() {
  TaskbarMsgReady = true;
  TaskbarCreatedMsg = platform::registerWindowMessage("TaskbarCreated");
  // A refusal (or a platform without message filtering) changes nothing.
  platform::changeWindowMessageFilter(TaskbarCreatedMsg, platform::MSGFLT_ADD);
}

WindowProcedurePointer FnAddress(WindowProcedurePointer value) { return value; }

platform::LParam PtrFromObj(clsSysTrayIcon* object) { return reinterpret_cast<platform::LParam>(object); }

clsSysTrayIcon* ObjFromPtr(platform::LParam pointer) { return reinterpret_cast<clsSysTrayIcon*>(pointer); }

void ClearObjRef(clsSysTrayIcon*& reference) { reference = nullptr; }

}  // namespace tray::modSysTrayIcon
