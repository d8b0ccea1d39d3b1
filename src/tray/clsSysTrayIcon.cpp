#include "tray/clsSysTrayIcon.h"

#include "core/Numbers.h"
#include "core/Twips.h"
#include "platform/notify/IconHandles.h"
#include "platform/notify/NotifyArea.h"
#include "tray/modSysTrayIcon.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPoint>

#include <algorithm>

namespace tray {
namespace {

constexpr std::uint32_t kRecordSize = sizeof(platform::NotifyIconData);
constexpr std::uint32_t kIconId = 1;
constexpr std::uint32_t kCallbackMessage = platform::WM_MOUSEMOVE;
constexpr std::uint32_t kFlagsNormal = platform::NIF_MESSAGE | platform::NIF_ICON | platform::NIF_TIP;  // 7
constexpr std::uint32_t kFlagsBalloon = kFlagsNormal | platform::NIF_INFO;                              // 23
constexpr std::uint32_t kFlagsCloseBalloon = platform::NIF_TIP | platform::NIF_INFO;                    // 20
constexpr std::uint32_t kBalloonTimeout = 30000;

short clampToShort(int value) {
  return static_cast<short>(std::clamp(value, -32768, 32767));
}

}  // namespace

clsSysTrayIcon::clsSysTrayIcon() {
  ShowIcon();  // nothing to show yet; kept so a new object starts in the "no icon" state the same way
}

clsSysTrayIcon::~clsSysTrayIcon() { UnloadIcon(); }

void clsSysTrayIcon::setPictureBox(HookPictureBox* picNew) {
  if (mpicHookEvents) QObject::disconnect(mpicHookEvents);
  mpicHook = picNew;
  if (mpicHook)
    mpicHookEvents = connect(mpicHook, &HookPictureBox::MouseMove, this, &clsSysTrayIcon::mpicHook_MouseMove);
  if (mblnIconDisplayed) {
    IconData.hWnd = mpicHook ? mpicHook->hWnd() : 0;
    sendModify();
  }
}

void clsSysTrayIcon::setIcon(const platform::Picture& icoIcon) {
  mpicIcon = icoIcon;
  if (mblnIconDisplayed) {
    IconData.hIcon = platform::iconHandle(mpicIcon);
    sendModify();
  }
}

void clsSysTrayIcon::setShowToolTip(bool strNew) {
  mblnShowToolTip = strNew;
  if (!strNew || !mblnIconDisplayed) return;
  platform::setTextField(IconData.szTip, mstrToolTip);
  IconData.uFlags = kFlagsBalloon;
  IconData.dwState = 0;
  IconData.dwStateMask = 0;
  platform::setTextField(IconData.szInfo, mstrToolTip);
  platform::setTextField(IconData.szInfoTitle, mstrToolTipTitle);
  IconData.dwInfoFlags = platform::NIIF_INFO;
  IconData.uTimeout = kBalloonTimeout;
  sendModify();
  IconData.uFlags = kFlagsNormal;
}

void clsSysTrayIcon::CloseTooltip() {
  if (!mblnIconDisplayed) return;
  platform::setTextField(IconData.szTip, QString());
  IconData.cbSize = kRecordSize;
  IconData.uID = kIconId;
  IconData.uFlags = kFlagsCloseBalloon;
  platform::setTextField(IconData.szInfo, QString());
  platform::setTextField(IconData.szInfoTitle, QString());
  sendModify();
  IconData.uFlags = kFlagsNormal;
}

void clsSysTrayIcon::setToolTip(const QString& strNew) {
  mstrToolTip = strNew;
  if (!mblnIconDisplayed) return;
  platform::setTextField(IconData.szTip, mstrToolTip);
  IconData.cbSize = kRecordSize;
  IconData.uID = kIconId;
  IconData.uFlags = kFlagsNormal;
  sendModify();
}

void clsSysTrayIcon::setToolTipTitle(const QString& strNew) {
  mstrToolTipTitle = strNew;
  // A new title while balloons are switched on re-shows the balloon with it,
  // exactly as switching them on does. Sending it at once (and returning to
  // the normal flags) keeps later icon changes from carrying a balloon, which
  // would pop it up again on every picture change.
  if (mblnShowToolTip && mblnIconDisplayed) setShowToolTip(true);
}

void clsSysTrayIcon::setMenu(QMenu* menu) {
  mmnuMenu = menu;
  if (mblnIconDisplayed) platform::shellNotifyIconSetMenu(IconData.hWnd, kIconId, menu);
}

void clsSysTrayIcon::ShowIcon() {
  UnloadIcon();
  if (!mpicHook || !mpicIcon) return;
  AddTrayIcon(mpicHook->hWnd(), platform::iconHandle(mpicIcon));
}

void clsSysTrayIcon::AddTrayIcon(platform::Hwnd window, std::uint32_t icon) {
  if (IconData.hWnd != 0 || window == 0 || icon == 0) return;

  platform::WindowClass windowClass;
  windowClass.style = 0;
  windowClass.procedure = modSysTrayIcon::FnAddress(&modSysTrayIcon::HiddenWndProc);
  windowClass.instance = platform::programInstance();
  windowClass.className = ClassName;
  platform::registerClass(windowClass);  // already registered by another icon: fine

  HiddenWnd = platform::createWindowEx(0, ClassName, HiddenWindowTitle, 0, 0, 0, 100, 100, 0, 0, 0);
  platform::setWindowLong(HiddenWnd, platform::GWL_USERDATA, modSysTrayIcon::PtrFromObj(this));

  IconData.cbSize = kRecordSize;
  IconData.hWnd = window;
  IconData.uID = kIconId;
  IconData.uFlags = kFlagsNormal;
  IconData.uCallbackMessage = kCallbackMessage;
  IconData.hIcon = icon;
  // The menu first: a host reads it as soon as the icon is added.
  if (mmnuMenu) platform::shellNotifyIconSetMenu(window, kIconId, mmnuMenu);
  // The text fields go out as they are: empty for a new object, or what an
  // earlier shown icon left in them.
  mblnIconDisplayed = platform::shellNotifyIcon(platform::NIM_ADD, &IconData) != 0;
  // A failed add keeps its hidden window: it is what hears "TaskbarCreated"
  // when a tray host turns up later. UnloadIcon closes it in either state.
}

void clsSysTrayIcon::UnloadIcon() {
  if (mblnIconDisplayed) {
    platform::shellNotifyIcon(platform::NIM_DELETE, &IconData);
    IconData.hWnd = 0;
    mblnIconDisplayed = false;
    closeHiddenWindow();
  } else {
    IconData.hWnd = 0;
    // The window left by a failed add holds a pointer to this object; it
    // must not outlive it.
    if (HiddenWnd != 0) closeHiddenWindow();
  }
}

void clsSysTrayIcon::closeHiddenWindow() {
  const platform::Hwnd window = HiddenWnd;
  HiddenWnd = 0;
  // Clear the slot first, so nothing the window still receives while it
  // closes can reach this object.
  platform::setWindowLong(window, platform::GWL_USERDATA, 0);
  platform::sendMessage(window, platform::WM_CLOSE, 0, 0);
  platform::unregisterClass(ClassName, platform::programInstance());
}

void clsSysTrayIcon::sendModify() { platform::shellNotifyIcon(platform::NIM_MODIFY, &IconData); }

void clsSysTrayIcon::mpicHook_MouseMove(short Button, short Shift, float X, float /*Y*/) {
  const auto m = static_cast<long>(core::roundHalfEven(X / static_cast<float>(core::kTwipsPerPixel)));
  QPoint cursor;
  platform::getCursorPos(&cursor);
  const short x = clampToShort(cursor.x());
  const short y = clampToShort(cursor.y());
  switch (m) {
    case platform::WM_MOUSEMOVE: emit MouseMove(Button, Shift, x, y); break;
    case platform::WM_LBUTTONDOWN: emit MouseDown(1, Shift, x, y); break;
    case platform::WM_LBUTTONUP:
      emit MouseUp(1, Shift, x, y);
      QCoreApplication::processEvents();
      emit Click(1, Shift, x, y);
      break;
    case platform::WM_LBUTTONDBLCLK: emit DblClick(1, Shift, x, y); break;
    case platform::WM_RBUTTONDOWN: emit MouseDown(2, Shift, x, y); break;
    case platform::WM_RBUTTONUP:
      emit MouseUp(2, Shift, x, y);
      QCoreApplication::processEvents();
      emit Click(2, Shift, x, y);
      break;
    case platform::WM_RBUTTONDBLCLK: emit DblClick(2, Shift, x, y); break;
    case platform::WM_MBUTTONDOWN: emit MouseDown(4, Shift, x, y); break;
    case platform::WM_MBUTTONUP:
      emit MouseUp(4, Shift, x, y);
      QCoreApplication::processEvents();
      emit Click(4, Shift, x, y);
      break;
    case platform::WM_MBUTTONDBLCLK: emit DblClick(4, Shift, x, y); break;
    default: break;
  }
}

void clsSysTrayIcon::ProcessMessage(platform::WParam /*wParam*/, platform::LParam lParam) {
  QPoint cursor;
  platform::getCursorPos(&cursor);
  const short x = clampToShort(cursor.x());
  const short y = clampToShort(cursor.y());
  switch (lParam) {
    case platform::WM_MOUSEMOVE: emit MouseMove(0, 0, x, y); break;
    case platform::WM_LBUTTONDOWN: emit MouseDown(1, 0, x, y); break;
    case platform::WM_LBUTTONUP: emit MouseUp(1, 0, x, y); break;
    case platform::WM_LBUTTONDBLCLK: emit DblClick(1, 0, x, y); break;
    case platform::WM_RBUTTONDOWN: emit MouseDown(2, 0, x, y); break;
    case platform::WM_RBUTTONUP: emit MouseUp(2, 0, x, y); break;
    case platform::WM_RBUTTONDBLCLK: emit DblClick(2, 0, x, y); break;
    case platform::WM_MBUTTONDOWN: emit MouseDown(4, 0, x, y); break;
    case platform::WM_MBUTTONUP: emit MouseUp(4, 0, x, y); break;
    case platform::WM_MBUTTONDBLCLK: emit DblClick(4, 0, x, y); break;
    default: break;
  }
}

void clsSysTrayIcon::TriggerTaskbarEvent(const QString& strReserved) {
  if (strReserved == QStringLiteral("modSysTrayIcon")) emit TaskbarCreated();
}

}  // namespace tray
