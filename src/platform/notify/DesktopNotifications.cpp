#include "platform/notify/DesktopNotifications.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

namespace platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// Long enough for a service started on demand; short enough that the other
// route still tells the news while it is news.
constexpr int kAnswerWithinMs = 5000;

}  // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus) : bus_(std::move(bus)) {}

bool DesktopNotifications::available() const {
  if (!bus_.isConnected() || !bus_.interface()) return false;
  const QDBusReply<bool> registered = bus_.interface()->isServiceRegistered(kService);
  return registered.isValid() && registered.value();
}

void DesktopNotifications::notify(const QString& summary, const QString& body, std::function<void()> otherwise) {
  if (!bus_.isConnected()) {
    QTimer::singleShot(0, std::move(otherwise));
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(1)));  // normal
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's)
  call << QCoreApplication::applicationName() << static_cast<uint>(0) << QStringLiteral("network-wired") << summary
       << body << QStringList() << hints << static_cast<int>(-1);
  // Sent with the bus's auto-start, so a service the desktop starts on
  // demand is started rather than passed over.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kAnswerWithinMs));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [otherwise = std::move(otherwise)](QDBusPendingCallWatcher* finished) {
                     finished->deleteLater();
                     if (finished->isError() && otherwise) otherwise();
                   });
}

}  // namespace platform
