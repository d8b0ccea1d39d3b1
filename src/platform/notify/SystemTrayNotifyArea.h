// The notify area on a Linux desktop: each record becomes a tray icon, and
// the icon's mouse activity goes back to the record's window as its callback
// message with the mouse message number (512-521) in lParam, as the shell
// does. The area decides per added icon which route is live:
//  - StatusNotifierItem, when a StatusNotifierWatcher with a registered host
//    is on the session bus (Plasma, AppIndicator, waybar, swaybar): an item
//    of our own (StatusNotifierItem.h). Such hosts report no pointer
//    movement and no clicks, only requests, and each stands for a whole
//    gesture:
//
//      host request        mouse messages          the tray control raises
//      Activate            513, 514, 515, 514      Click(1), DblClick(1), Click(1)
//      ContextMenu         516, 517                Click(2)
//      SecondaryActivate   519, 520                Click(4)
//      (pointer resting)   512 once, when the icon appears
//
//    so a left click on such a tray opens what a left double-click opens on
//    an XEmbed tray, and the context request opens the menu the right
//    button opens. With no hover ever reported, reportsHover() is false and
//    the program refreshes its tooltip itself when its content changes.
//  - Otherwise Qt's QSystemTrayIcon, which docks through XEmbed into an X11
//    tray. Qt's tray widget (class QSystemTrayIconSys) receives the real
//    mouse events; an application event filter maps enter/move to 512 and
//    each button's press, release and double-click to its down, up and
//    double-click numbers. Qt already hands the widget press, release,
//    double-click, release for a double-click, the same order the shell
//    uses. Should Qt itself pick its own D-Bus item (a watcher that appeared
//    between our look and Qt's), its activations map as in the table above;
//    while an XEmbed tray widget exists they are ignored, since the widget
//    already reported the same clicks.
#pragma once

#include "platform/notify/NotifyArea.h"
#include "platform/notify/StatusNotifierItem.h"
#include "platform/picture/StdPicture.h"

#include <QObject>
#include <QPointer>
#include <QMenu>
#include <QSystemTrayIcon>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// The mouse messages a StatusNotifierItem request stands for, in order.
std::vector<std::uint32_t> mouseMessagesForRequest(StatusNotifierItem::Request request);
// The same for the activations Qt reports from its own D-Bus item (none for
// reasons without a mouse gesture).
std::vector<std::uint32_t> mouseMessagesForActivation(QSystemTrayIcon::ActivationReason reason);

class SystemTrayNotifyArea final : public QObject, public NotifyArea {
  Q_OBJECT
 public:
  SystemTrayNotifyArea();
  ~SystemTrayNotifyArea() override;

  bool notify(std::uint32_t operation, const NotifyIconData& data) override;
  bool iconRect(Hwnd window, std::uint32_t id, QRect* rect) const override;
  bool reportsHover() const override;
  void setMenu(Hwnd window, std::uint32_t id, QMenu* menu) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using Key = std::pair<Hwnd, std::uint32_t>;
  struct Entry {
    NotifyIconData record;
    // Exactly one of the two routes per icon.
    std::unique_ptr<QSystemTrayIcon, void (*)(QSystemTrayIcon*)> icon{nullptr, nullptr};
    std::unique_ptr<StatusNotifierItem> item;
    bool balloonShown = false;
    // The picture the icon shows, held so that its identity cannot pass to
    // another picture: the same picture again is not sent again.
    Picture shownPicture;
    bool pictureSent = false;
  };

  bool add(const NotifyIconData& data);
  bool addItem(const NotifyIconData& data);
  bool modify(const NotifyIconData& data);
  bool remove(const NotifyIconData& data);
  void apply(Entry& entry, const NotifyIconData& data, bool adding);
  void activated(const Key& key, QSystemTrayIcon::ActivationReason reason);
  // Delivers the callback message later, from the event loop, so a receiver
  // may remove the icon without pulling the tray widget from under Qt.
  // A host that reports requests says where they happened: that place is
  // the pointer's while the message is delivered.
  void post(const Key& key, std::uint32_t mouseMessage, std::optional<QPoint> at = std::nullopt);
  void deliver(const Key& key, std::uint32_t mouseMessage, std::optional<QPoint> at);
  const Key* keyForTrayWidget(QObject* widget) const;

  std::map<Key, Entry> entries_;
  // A removed item stays on the bus until the event loop comes round: the
  // program removes and adds its icon for each "TaskbarCreated", and a
  // panel that comes back announces itself twice (its X tray and its
  // watcher). Added again meanwhile for the watcher it registered with, the
  // item is kept instead of registering a second time.
  std::map<Key, std::unique_ptr<StatusNotifierItem>> parked_;
  // Named before the add and kept across a host's restart.
  std::map<Key, QPointer<QMenu>> menus_;
};

}  // namespace platform
