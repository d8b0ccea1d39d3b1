// One running instance per user and display, and a way for a later start to
// reach it. The first start takes an exclusive lock on
// <private folder>/instance-<display>.lock and listens on the local socket
// instance-<display>.socket beside it (mode 0600 in a 0700 folder). The lock
// goes with the process however it ends, so a socket left behind by a killed
// instance never blocks the next start: whoever holds the lock removes it
// and listens anew. A later start finds the lock taken and sends its request
// over the socket instead.
//
// Requests are one line each, answered with "ok". Both ends check that the
// other side is the same user (SO_PEERCRED) and drop anyone else.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace platform {

// This session's display as a file-name part: DISPLAY without its screen
// number (":0.0" and ":0" are one display), else WAYLAND_DISPLAY, with
// every character other than letters, digits, '.', '-' and '_' as '_'.
QString displayKey();

class InstanceChannel final : public QObject {
 public:
  enum class Role {
    First,      // this process is the instance; requests come to its handler
    Later,      // another instance holds the lock; send() reaches it
    Unguarded,  // no private folder or socket: runs alone, unguarded (why())
  };

  // name names the private folder ("velmora"); key the display.
  InstanceChannel(const QString& name, const QString& key);
  ~InstanceChannel() override;

  Role role() const { return role_; }
  const QString& why() const { return why_; }
  const QString& socketPath() const { return socketPath_; }

  // Later: sends one request line and waits for the answer; true when the
  // first instance acknowledged it within timeout (which also covers a
  // first instance that holds the lock but is not listening yet).
  bool send(const QByteArray& request, std::chrono::milliseconds timeout);

  // First: every request of a peer of this user goes to handler, in order.
  // Requests that came before a handler was set are handed over now.
  void setRequestHandler(std::function<void(const QByteArray&)> handler);

 private:
  void becomeFirst();
  void accept();
  void readRequest(QLocalSocket* socket);

  Role role_ = Role::Unguarded;
  QString why_;
  QString socketPath_;
  int lockFd_ = -1;
  std::unique_ptr<QLocalServer> server_;
  std::function<void(const QByteArray&)> handler_;
  std::vector<std::pair<QLocalSocket*, QByteArray>> waiting_;
};

// The user id of the process at the other end of a connected local socket;
// -1 when the system does not say.
long peerUserId(int socketDescriptor);

}  // namespace platform
