// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus), for messages that are
// not tied to the tray icon. When no such service runs, the caller takes
// another route (the tray balloon).
#pragma once

#include <QDBusConnection>
#include <QString>

namespace platform {

class DesktopNotifications {
 public:
  // The session bus by default; tests give a private one.
  explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus());

  // Whether a notification service owns its name on the bus now.
  bool available() const;
  // Sends the notification when a service is there (not waiting for its
  // answer, so a slow service never holds up the echo cycle); false when
  // there is none and nothing was sent.
  bool notify(const QString& summary, const QString& body);

 private:
  QDBusConnection bus_;
};

}  // namespace platform
