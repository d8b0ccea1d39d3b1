// One icon in the notification area: owns the notify record (every modify
// resends all of it), the hidden window that hears "TaskbarCreated", and
// turns the mouse messages that come back into Click, DblClick, MouseDown,
// MouseMove and MouseUp. Mouse activity arrives through the hook picture box
// (its mouse move carries the message number as x) or, as a second route,
// through the hidden window's ProcessMessage.
#pragma once

#include "platform/notify/MessageWindows.h"
#include "platform/notify/NotifyIconData.h"
#include "platform/picture/StdPicture.h"
#include "tray/HookPictureBox.h"

#include <QMenu>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

namespace tray {

class clsSysTrayIcon : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* ClassName = "System Tray Icon Class";
  static constexpr const char* HiddenWindowTitle = "SystemTrayIcon Windows Hidden" "n Window";

  clsSysTrayIcon();
  ~clsSysTrayIcon() override;

  void setPictureBox(HookPictureBox* picNew);
  HookPictureBox* PictureBox() const { return mpicHook; }
  void setIcon(const platform::Picture& icoIcon);
  const platform::Picture& Icon() const { return mpicIcon; }
  void setShowToolTip(bool strNew);
  bool ShowToolTip() const { return mblnShowToolTip; }
  void CloseTooltip();
  void setToolTip(const QString& strNew);
  const QString& ToolTip() const { return mstrToolTip; }
  void setToolTipTitle(const QString& strNew);
  const QString& ToolTipTitle() const { return mstrToolTipTitle; }
  // The menu a tray host may show by itself (one that never reports a
  // right click); the program's own pop-up stays the same menu.
  void setMenu(QMenu* menu);
  QMenu* Menu() const { return mmnuMenu.data(); }
  void ShowIcon();
  void UnloadIcon();
  void ProcessMessage(platform::WParam wParam, platform::LParam lParam);
  void TriggerTaskbarEvent(const QString& strReserved);

  // State, for the control and for checks.
  bool iconDisplayed() const { return mblnIconDisplayed; }
  platform::Hwnd hiddenWindow() const { return HiddenWnd; }
  const platform::NotifyIconData& iconData() const { return IconData; }

 signals:
  void Click(short Button, short Shift, short X, short Y);
  void DblClick(short Button, short Shift, short X, short Y);
  void MouseDown(short Button, short Shift, short X, short Y);
  void MouseMove(short Button, short Shift, short X, short Y);
  void MouseUp(short Button, short Shift, short X, short Y);
  void TaskbarCreated();

 private:
  void AddTrayIcon(platform::Hwnd window, std::uint32_t icon);
  void mpicHook_MouseMove(short Button, short Shift, float X, float Y);
  void sendModify();
  void closeHiddenWindow();

  bool mblnIconDisplayed = false;
  platform::Picture mpicIcon;
  QPointer<HookPictureBox> mpicHook;
  QPointer<QMenu> mmnuMenu;
  QMetaObject::Connection mpicHookEvents;
  QString mstrToolTip;
  QString mstrToolTipTitle;
  bool mblnShowToolTip = false;
  platform::NotifyIconData IconData;
  platform::Hwnd HiddenWnd = 0;
};

}  // namespace tray
