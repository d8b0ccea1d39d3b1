// The hidden window's procedure and the small helpers it relies on. The
// window's user-data slot holds a plain, non-owning pointer to the icon
// object that created it; the object closes its window before it goes away,
// so the procedure never meets a destroyed object.
#pragma once

#include "platform/notify/MessageWindows.h"

#include <cstdint>

namespace tray {

class clsSysTrayIcon;

namespace modSysTrayIcon {

// The hidden window's private message that asks the icon to handle a mouse
// message number directly (WM_USER + 5).
inline constexpr std::uint32_t kProcessMessage = platform::WM_USER + 5;

extern std::uint32_t TaskbarCreatedMsg;
extern bool TaskbarMsgReady;

platform::LResult HiddenWndProc(platform::Hwnd window, std::uint32_t message, platform::WParam wParam,
                                platform::LParam lParam);
void RegisterTaskbarCreated();

using WindowProcedurePointer = platform::LResult (*)(platform::Hwnd, std::uint32_t, platform::WParam,
                                                     platform::LParam);
// Returns its argument: puts the procedure's address into the class record.
WindowProcedurePointer FnAddress(WindowProcedurePointer value);
// The object's raw pointer, taking no ownership.
platform::LParam PtrFromObj(clsSysTrayIcon* object);
// An object reference from that pointer, again without ownership.
clsSysTrayIcon* ObjFromPtr(platform::LParam pointer);
// Drops such a reference without releasing the object.
void ClearObjRef(clsSysTrayIcon*& reference);

}  // namespace modSysTrayIcon
}  // namespace tray
