// The notify area on a Linux desktop: each record becomes a QSystemTrayIcon
// (StatusNotifierItem on D-Bus, or XEmbed into an X11 tray), and the icon's
// mouse activity goes back to the record's window as its callback message
// with the mouse message number (512-521) in lParam, as the shell does.
//
// Two routes bring mouse activity back:
//  - XEmbed: Qt's tray widget (class QSystemTrayIconSys) receives the real
//    mouse events; an application event filter maps enter/move to 512 and
//    each button's press, release and double-click to its down, up and
//    double-click numbers. Qt already hands the widget press, release,
//    double-click, release for a double-click, the same order the shell uses.
//  - StatusNotifierItem: the host only reports activations, so they stand
//    for whole gestures: a left click gives 513 then 514, a double-click
//    515, the context request 516 then 517, a middle click 519 then 520.
//    While an XEmbed tray widget exists the activations are ignored, since
//    the first route already reported the same clicks.
#pragma once

#include "platform/notify/NotifyArea.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

// The mouse messages a StatusNotifierItem activation stands for, in order
// (none for reasons without a mouse gesture).
std::vector<std::uint32_t> mouseMessagesForActivation(QSystemTrayIcon::ActivationReason reason);

class SystemTrayNotifyArea final : public QObject, public NotifyArea {
  Q_OBJECT
 public:
  SystemTrayNotifyArea();
  ~SystemTrayNotifyArea() override;

  bool notify(std::uint32_t operation, const NotifyIconData& data) override;
  bool iconRect(Hwnd window, std::uint32_t id, QRect* rect) const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using Key = std::pair<Hwnd, std::uint32_t>;
  struct Entry {
    NotifyIconData record;
    std::unique_ptr<QSystemTrayIcon, void (*)(QSystemTrayIcon*)> icon{nullptr, nullptr};
    bool balloonShown = false;
  };

  bool add(const NotifyIconData& data);
  bool modify(const NotifyIconData& data);
  bool remove(const NotifyIconData& data);
  void apply(Entry& entry, const NotifyIconData& data, bool adding);
  void activated(const Key& key, QSystemTrayIcon::ActivationReason reason);
  // Delivers the callback message later, from the event loop, so a receiver
  // may remove the icon without pulling the tray widget from under Qt.
  void post(const Key& key, std::uint32_t mouseMessage);
  void deliver(const Key& key, std::uint32_t mouseMessage);
  const Key* keyForTrayWidget(QObject* widget) const;

  std::map<Key, Entry> entries_;
};

}  // namespace platform
