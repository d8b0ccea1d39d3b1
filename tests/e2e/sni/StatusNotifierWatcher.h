// A StatusNotifierWatcher and host of our own for tests, on a bus of the
// test's choosing: it owns org.kde.StatusNotifierWatcher, answers
// RegisterStatusNotifierItem and RegisterStatusNotifierHost, and reports a
// host as registered, which is what a desktop panel (Plasma, waybar, an
// AppIndicator host) looks like to a program on the bus. It keeps the items
// that registered so a test can talk to them. Its calls are served in the
// thread it lives in: give it a thread of its own, since the program under
// test calls it while the test waits on the program.
#pragma once

#include <QDBusConnection>
#include <QMutex>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>

namespace e2e {

class StatusNotifierWatcher final : public QDBusVirtualObject {
 public:
  StatusNotifierWatcher() = default;
  ~StatusNotifierWatcher() override;

  // Connects to the bus at address and takes the watcher name; false (and
  // why) when it could not.
  bool start(const QString& address, QString* whyNot);
  // Gives the name up and leaves the bus, as a panel that quits does.
  void stop();

  // The items as they registered, each as "bus-name/object-path".
  QStringList items() const {
    QMutexLocker lock(&mutex_);
    return items_;
  }
  // How many times items registered since the watcher started, repeats
  // included.
  int registrations() const {
    QMutexLocker lock(&mutex_);
    return registrations_;
  }
  QDBusConnection connection() const { return connection_; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
  QString introspect(const QString& path) const override;

 private:
  QVariant property(const QString& name) const;

  QDBusConnection connection_{QString()};
  QString connectionName_;
  mutable QMutex mutex_;
  QStringList items_;
  int registrations_ = 0;
};

}  // namespace e2e
