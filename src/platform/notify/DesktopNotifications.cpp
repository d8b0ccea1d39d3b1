#include "platform/notify/DesktopNotifications.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

}  // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus) : bus_(std::move(bus)) {}

bool DesktopNotifications::available() const {
  if (!bus_.isConnected() || !bus_.interface()) return false;
  const QDBusReply<bool> registered = bus_.interface()->isServiceRegistered(kService);
  return registered.isValid() && registered.value();
}

bool DesktopNotifications::notify(const QString& summary, const QString& body) {
  if (!available()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(1)));  // normal
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's)
  call << QCoreApplication::applicationName() << static_cast<uint>(0) << QStringLiteral("network-wired") << summary
       << body << QStringList() << hints << static_cast<int>(-1);
  return bus_.send(call);
}

}  // namespace platform
