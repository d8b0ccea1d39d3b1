// One tray icon as a StatusNotifierItem on the session bus, the way KDE
// Plasma, AppIndicator hosts, waybar and swaybar show icons. Each item has
// its own bus connection and the well-known name
// org.kde.StatusNotifierItem-<pid>-<n> with the object at /StatusNotifierItem,
// and registers that name with the org.kde.StatusNotifierWatcher. The
// program's tray menu goes with it at /MenuBar (DBusMenuExporter.h) for
// hosts that draw menus themselves; ContextMenu still pops it up for hosts
// that ask the program to.
//
// Qt has such an item of its own, but it decides once per process whether
// the bus has a tray: a watcher that appears after the first icon was made
// (a panel started after the program, or restarted) is never used. Ours is
// made afresh for every add, so the program's "TaskbarCreated" reload finds
// a watcher whenever it appears.
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QIcon>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class QMenu;

namespace platform {

class DBusMenuExporter;

// Whether a StatusNotifierWatcher is on the session bus and says a host
// (a panel that shows items) is registered with it. Waits at most a second.
bool statusNotifierHostPresent();
// The unique bus name that owns the watcher name now ("" when none): a
// panel that restarts comes back under a new one.
QString statusNotifierWatcherOwner();

class StatusNotifierItem final : public QDBusVirtualObject {
 public:
  // The requests a host sends, in the words of the protocol.
  enum class Request { Activate, SecondaryActivate, ContextMenu };
  // With the screen place the host gives for the request.
  using RequestHandler = std::function<void(Request, QPoint)>;

  explicit StatusNotifierItem(RequestHandler onRequest);
  ~StatusNotifierItem() override;
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // Puts the item on the bus and asks the watcher to show it; false when
  // the bus or the watcher cannot be reached.
  bool registerItem();

  // The menu the item exports for hosts that draw it themselves (see
  // DBusMenuExporter); without one the item offers only ContextMenu.
  void setMenu(QMenu* menu);
  void setIcon(const QIcon& icon);
  // The tooltip's second line (the news under the program's name) becomes
  // its title, the only part every host shows; the first line and any after
  // the second become its text.
  void setToolTip(const QString& tip);
  // A balloon, as a desktop notification (org.freedesktop.Notifications);
  // an empty text closes the one shown before.
  void showMessage(const QString& title, const QString& text, int iconKind, int milliseconds);

  // The watcher the item registered with, by its unique bus name.
  const QString& watcherOwner() const { return watcherOwner_; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
  QString introspect(const QString& path) const override;

 private:
  QVariant property(const QString& name) const;
  void emitSignal(const char* name);

  RequestHandler onRequest_;
  QString connectionName_;
  QDBusConnection connection_{QString()};
  QString serviceName_;
  QString watcherOwner_;
  bool registered_ = false;
  QIcon icon_;
  QString tipTitle_;
  QString tipText_;
  std::uint32_t notificationId_ = 0;
  std::unique_ptr<DBusMenuExporter> menu_;
};

}  // namespace platform
