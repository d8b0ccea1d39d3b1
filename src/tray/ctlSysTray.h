// The tray control: a user control, invisible at run time, that owns one
// notification-area icon (msysIcon), gives it its child picture box picHook
// as the hook window, forwards the icon's events as its own, puts the icon
// back after a tray host restart when AutoReload is on, and keeps its icon,
// tooltip and switches in its property set.
#pragma once

#include "platform/picture/StdPicture.h"
#include "platform/propertybag/PropertyBag.h"
#include "tray/HookPictureBox.h"
#include "tray/clsSysTrayIcon.h"

#include <QVariant>
#include <QWidget>

#include <memory>

namespace tray {

class ctlSysTray : public QWidget {
  Q_OBJECT
 public:
  explicit ctlSysTray(QWidget* parent = nullptr);
  ~ctlSysTray() override;

  void setAutoReload(bool blnAuto) { mblnAutoReload = blnAuto; }
  bool AutoReload() const { return mblnAutoReload; }
  void setIcon(const platform::Picture& picNew);
  platform::Picture Icon() const;
  void setToolTip(const QString& strNewTip);
  QString ToolTip() const;
  void setToolTipTitle(const QString& strNewTip);
  QString ToolTipTitle() const;
  void setShowToolTip(bool strNewTip);
  bool ShowToolTip() const { return mblnShowToolTip; }
  QVariant CloseTooltip();
  // The menu a tray host may show itself (see clsSysTrayIcon::setMenu).
  void setMenu(QMenu* menu) { msysIcon->setMenu(menu); }
  void Show();
  void Hide();
  void Reload();

  // Design-time persistence. The display name (the control's name on its
  // form, its objectName) is the tooltip's default.
  void ReadProperties(const platform::PropertyBag& PropBag);
  void WriteProperties(platform::PropertyBag& PropBag) const;

  HookPictureBox* picHook() { return &mpicHook; }
  const HookPictureBox* picHook() const { return &mpicHook; }
  clsSysTrayIcon* sysIcon() const { return msysIcon.get(); }

 signals:
  void Click(short Button, short Shift, short X, short Y);
  void DblClick(short Button, short Shift, short X, short Y);
  void MouseDown(short Button, short Shift, short X, short Y);
  void MouseMove(short Button, short Shift, short X, short Y);
  void MouseUp(short Button, short Shift, short X, short Y);
  void TaskbarCreated();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void msysIcon_TaskbarCreated();
  void picHook_Resize();
  QString displayName() const;

  // A child widget held by value; declared before msysIcon, so the icon
  // object (which watches it) ends first.
  HookPictureBox mpicHook{this};
  std::unique_ptr<clsSysTrayIcon> msysIcon;
  bool mblnAutoReload = true;
  bool mblnShowToolTip = false;
};

}  // namespace tray
