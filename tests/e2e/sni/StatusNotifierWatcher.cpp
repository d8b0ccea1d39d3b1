/*
 * Serves a StatusNotifierWatcher on a bus of the caller's choosing by registering itself as a
 * virtual object at the watcher path: start connects under a fresh connection name and claims the
 * watcher name, handleMessage answers registrations, introspection and property reads, and stop
 * undoes both and forgets the items. The item list and registration count are read from other
 * threads while calls are served, so every change to them happens under the mutex. Get and GetAll
 * both go through property, so the values they report always agree.
 */
#include "StatusNotifierWatcher.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

namespace e2e {
namespace {

const QString kService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kPath = QStringLiteral("/StatusNotifierWatcher");
const QString kInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

}  // namespace

StatusNotifierWatcher::~StatusNotifierWatcher() { stop(); }

bool StatusNotifierWatcher::start(const QString& address, QString* whyNot) {
  // Each start takes a new connection name ("test-watcher-1", then "test-watcher-2" after a
  // restart), so no two watchers alive at once share a named connection.
  static int made = 0;
  connectionName_ = QStringLiteral("test-watcher-%1").arg(++made);
  connection_ = QDBusConnection::connectToBus(address, connectionName_);
  if (!connection_.isConnected()) {
    if (whyNot) *whyNot = QStringLiteral("cannot reach the bus: ") + connection_.lastError().message();
    return false;
  }
  // The object is registered before the name is owned, so a call that arrives as soon as the name
  // appears already finds a handler.
  if (!connection_.registerVirtualObject(kPath, this) || !connection_.registerService(kService)) {
    if (whyNot) *whyNot = QStringLiteral("cannot own ") + kService + QStringLiteral(": ") + connection_.lastError().message();
    return false;
  }
  return true;
}

void StatusNotifierWatcher::stop() {
  // An empty name means never started or already stopped, which makes a second stop, or the
  // destructor after stop, do nothing.
  if (connectionName_.isEmpty()) return;
  connection_.unregisterService(kService);
  connection_.unregisterObject(kPath);
  // Dropping this object's own copy of the connection comes before disconnectFromBus closes the
  // named one.
  connection_ = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(connectionName_);
  connectionName_.clear();
  // A restarted watcher starts like a fresh panel: no items, and registrations counts only from
  // the latest start.
  QMutexLocker lock(&mutex_);
  items_.clear();
  registrations_ = 0;
}

// Any other name yields an invalid QVariant, which Get turns into an UnknownProperty error.
QVariant StatusNotifierWatcher::property(const QString& name) const {
  if (name == QLatin1String("RegisteredStatusNotifierItems")) return items();
  if (name == QLatin1String("IsStatusNotifierHostRegistered")) return true;
  if (name == QLatin1String("ProtocolVersion")) return 0;
  return {};
}

bool StatusNotifierWatcher::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  const QString member = message.member();
  const QList<QVariant> args = message.arguments();
  // A method call may carry no interface, so those are treated as addressed to the watcher.
  if (message.interface() == kInterface || message.interface().isEmpty()) {
    if (member == QLatin1String("RegisterStatusNotifierItem") && args.size() == 1) {
      // An item names either its bus name (object at /StatusNotifierItem) or
      // its object path on the caller's own connection.
      const QString given = args[0].toString();
      // A sender ":1.7" passing "/org/x" becomes ":1.7/org/x"; passing ":1.42" becomes
      // ":1.42/StatusNotifierItem".
      const QString item = given.startsWith(QLatin1Char('/')) ? message.service() + given
                                                               : given + QStringLiteral("/StatusNotifierItem");
      {
        QMutexLocker lock(&mutex_);
        ++registrations_;
        // A repeat registration still counts but is listed only once.
        if (!items_.contains(item)) items_.append(item);
      }
      // The reply goes out before the signal announcing the item.
      connection.send(message.createReply());
      QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("StatusNotifierItemRegistered"));
      signal << item;
      connection.send(signal);
      return true;
    }
    if (member == QLatin1String("RegisterStatusNotifierHost") && args.size() == 1) {
      connection.send(message.createReply());
      return true;
    }
  }
  // Introspect is answered whatever interface the call names.
  if (member == QLatin1String("Introspect")) {
    connection.send(message.createReply(QStringLiteral(
        "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\"><node>") +
                                        introspect(message.path()) + QStringLiteral("</node>")));
    return true;
  }
  if (message.interface() == kProperties) {
    // Only the watcher's own interface is served; a Get for any other interface falls through to
    // the UnknownMethod error below.
    if (member == QLatin1String("Get") && args.size() == 2 && args[0].toString() == kInterface) {
      const QVariant value = property(args[1].toString());
      if (!value.isValid()) {
        connection.send(message.createErrorReply(QDBusError::UnknownProperty, args[1].toString()));
        return true;
      }
      // Wrapping in QDBusVariant gives the reply the "v" signature that Get declares.
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
      return true;
    }
    if (member == QLatin1String("GetAll") && args.size() == 1) {
      QVariantMap all;
      for (const char* name : {"RegisteredStatusNotifierItems", "IsStatusNotifierHostRegistered", "ProtocolVersion"})
        all.insert(QLatin1String(name), property(QLatin1String(name)));
      connection.send(message.createReply(all));
      return true;
    }
  }
  // Everything unrecognised gets an error reply; returning true marks the message as handled, so
  // no other handler answers it.
  connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
  return true;
}

// The path is ignored, so every path registered here introspects the same way.
QString StatusNotifierWatcher::introspect(const QString&) const {
  // The interface as callers introspect it (QDBusInterface builds its
  // properties from this text).
  return QStringLiteral(
      "<interface name=\"org.freedesktop.DBus.Introspectable\">"
      "<method name=\"Introspect\"><arg name=\"xml\" type=\"s\" direction=\"out\"/></method></interface>"
      "<interface name=\"org.freedesktop.DBus.Properties\">"
      "<method name=\"Get\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
      "<arg type=\"v\" direction=\"out\"/></method>"
      "<method name=\"GetAll\"><arg type=\"s\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"out\"/></method>"
      "</interface>"
      "<interface name=\"org.kde.StatusNotifierWatcher\">"
      "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
      "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
      "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
      "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
      "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
      "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
      "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
      "<signal name=\"StatusNotifierHostRegistered\"/>"
      "</interface>");
}

}  // namespace e2e
