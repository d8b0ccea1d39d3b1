// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus), for messages that are
// not tied to the tray icon. When no such service runs, the caller takes
// another route (the tray balloon).
#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>

namespace platform {

class DesktopNotifications {
 public:
  // The session bus by default; tests give a private one.
  explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus());

  // Whether a notification service owns its name on the bus now (asks the
  // bus and waits for its answer).
  bool available() const;
  // Sends the notification and returns at once. When no service takes it
  // (none runs and the bus can start none, it answers with an error, or it
  // does not answer within a few seconds), otherwise is called later from
  // the event loop, so the caller can take another route; a slow or absent
  // service never holds up the echo cycle.
  void notify(const QString& summary, const QString& body, std::function<void()> otherwise);

 private:
  QDBusConnection bus_;
};

}  // namespace platform
