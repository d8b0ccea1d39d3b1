// A QMenu of the program as com.canonical.dbusmenu, the menu a
// StatusNotifierItem names in its Menu property. Hosts such as xfce4-panel,
// lxqt-panel and waybar never send ContextMenu: they read this layout, draw
// the menu themselves and send back Event(id, "clicked"), which triggers the
// entry's QAction from the event loop, so each entry does exactly what it
// does in the program's own pop-up (Exit still asks first).
//
// Entries get ids that stay theirs while they are in the menu; any change of
// the menu (an entry added, removed or changed) raises the layout revision
// and sends LayoutUpdated, and hosts read the layout again.
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>

class QAction;
class QMenu;

namespace platform {

class DBusMenuExporter final : public QDBusVirtualObject {
 public:
  explicit DBusMenuExporter(QMenu* menu);
  ~DBusMenuExporter() override;
  DBusMenuExporter(const DBusMenuExporter&) = delete;
  DBusMenuExporter& operator=(const DBusMenuExporter&) = delete;

  // Serves the menu at path on connection until destroyed.
  bool exportOn(QDBusConnection connection, const QString& path);
  bool exported() const { return !path_.isEmpty(); }

  std::uint32_t revision() const { return revision_; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
  QString introspect(const QString& path) const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int idOf(QAction* action);
  // The action with that id, nullptr for the root (0) and for unknown ids;
  // known is false for unknown ids.
  QAction* actionOf(int id, bool* known) const;
  QVariantMap propertiesOf(QAction* action, const QStringList& names);
  void watch(QMenu* menu);
  void changed();
  void sendLayoutUpdated();
  void trigger(int id);

  QPointer<QMenu> menu_;
  QHash<QAction*, int> ids_;
  QHash<int, QAction*> actions_;
  int nextId_ = 1;
  std::uint32_t revision_ = 1;
  QDBusConnection connection_{QString()};
  QString path_;
  // Changes come in bursts (a menu built entry by entry): one signal each.
  QTimer layoutSignal_;
};

}  // namespace platform
