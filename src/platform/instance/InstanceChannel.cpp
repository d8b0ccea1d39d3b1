/*
 * Keeps one first instance per user and display. The constructor takes an exclusive, non-blocking
 * flock on a lock file in a private runtime directory. The holder listens on a local socket beside
 * that file, while a later start finds the lock held and uses send to pass one line to the first.
 * The first accepts only peers with its own user id and reads one newline-ended line on each
 * connection. It hands that line to the request handler, or holds it until setRequestHandler is
 * called, and answers "ok\n". lockFd_ stays open for the object's life, and with it the lock.
 */
#include "platform/instance/InstanceChannel.h"

#include "platform/instance/PrivateRuntimeDir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// A request line is short; anything longer is not one of ours.
constexpr qsizetype kLongestRequest = 256;
// After this long, an accepted socket's single-shot idle timer aborts the socket.
constexpr int kReadTimeoutMs = 5000;

// Credentials that cannot be read give -1 and count as another user.
bool samePeer(const QLocalSocket& socket) {
  return peerUserId(static_cast<int>(socket.socketDescriptor())) == static_cast<long>(getuid());
}

}  // namespace

// For example, DISPLAY "localhost:10.0" loses its screen to become "localhost:10", and the colon
// then becomes '_', giving "localhost_10". A dot before the colon, as in "a.b:0", is kept. With
// neither variable set, the key is "none".
QString displayKey() {
  QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
  if (!display.isEmpty()) {
    // host:display.screen; the screen does not make another display.
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    const qsizetype dot = display.lastIndexOf(QLatin1Char('.'));
    if (colon >= 0 && dot > colon) display.truncate(dot);
  } else {
    display = QString::fromLocal8Bit(qgetenv("WAYLAND_DISPLAY"));
    if (display.isEmpty()) display = QStringLiteral("none");
  }
  for (QChar& c : display) {
    const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                       (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                       c == QLatin1Char('-') || c == QLatin1Char('_');
    if (!plain) c = QLatin1Char('_');
  }
  return display;
}

// SO_PEERCRED gives the user of the process that made the connection. A negative descriptor, a
// failed call or a short answer all give -1.
long peerUserId(int socketDescriptor) {
  if (socketDescriptor < 0) return -1;
  struct ucred credentials {};
  socklen_t length = sizeof credentials;
  if (getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof credentials)
    return -1;
  return static_cast<long>(credentials.uid);
}

InstanceChannel::InstanceChannel(const QString& name, const QString& key) {
  QString whyNot;
  const auto folder = privateRuntimeDirectory(name, &whyNot);
  if (!folder) {
    why_ = whyNot;
    return;
  }
  const QString base = *folder + QStringLiteral("/instance-") + key;
  socketPath_ = base + QStringLiteral(".socket");
  const QByteArray lockPath = QFile::encodeName(base + QStringLiteral(".lock"));
  // O_NOFOLLOW keeps a symlink planted at the lock path from being followed.
  lockFd_ = open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd_ < 0) {
    why_ = QFile::decodeName(lockPath) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return;
  }
  if (flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
    becomeFirst();
    return;
  }
  // EWOULDBLOCK means another process holds the lock, so this start is a later one.
  if (errno == EWOULDBLOCK) {
    role_ = Role::Later;
    return;
  }
  why_ = QFile::decodeName(lockPath) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

InstanceChannel::~InstanceChannel() {
  // The server first: closing it removes the socket while the lock still
  // says the socket is ours.
  for (auto& [socket, line] : waiting_) socket->abort();
  server_.reset();
  // Closing the descriptor releases the flock, so the next start can become first.
  if (lockFd_ >= 0) close(lockFd_);
}

void InstanceChannel::becomeFirst() {
  // Only the lock holder gets here, so whatever socket file is left is one
  // a killed instance could not remove.
  QLocalServer::removeServer(socketPath_);
  server_ = std::make_unique<QLocalServer>();
  // umask 0177 makes the socket file 0600 from the moment it is created, so no other user can
  // connect in between. The chmod afterwards sets the same mode again.
  const mode_t previous = umask(0177);
  const bool listening = server_->listen(socketPath_);
  umask(previous);
  if (!listening) {
    why_ = socketPath_ + QStringLiteral(": ") + server_->errorString();
    server_.reset();
    return;  // unguarded; the lock still keeps later starts from doubling up
  }
  chmod(QFile::encodeName(socketPath_).constData(), 0600);
  role_ = Role::First;
  connect(server_.get(), &QLocalServer::newConnection, this, &InstanceChannel::accept);
}

void InstanceChannel::accept() {
  // Drains every pending connection. Parenting each socket to this object ties its lifetime to the
  // channel.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    socket->setParent(this);
    if (!samePeer(*socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A peer that never finishes its line is dropped.
    QTimer* idle = new QTimer(socket);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, socket, &QLocalSocket::abort);
    idle->start(kReadTimeoutMs);
    // Bytes that arrived before readyRead was connected would not signal again, so they are read
    // at once.
    if (socket->bytesAvailable() > 0) readRequest(socket);
  }
}

void InstanceChannel::readRequest(QLocalSocket* socket) {
  if (!socket->canReadLine()) {
    // No newline within kLongestRequest bytes means the request is not one of ours.
    if (socket->bytesAvailable() > kLongestRequest) socket->abort();
    return;
  }
  QByteArray line = socket->readLine(kLongestRequest + 1);
  // A line longer than the limit comes back without its newline and is refused.
  if (!line.endsWith('\n')) {
    socket->abort();
    return;
  }
  line.chop(1);
  // Only one request is served per connection; later bytes on it are ignored.
  disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
  if (!handler_) {
    waiting_.emplace_back(socket, line);
    return;
  }
  handler_(line);
  socket->write("ok\n");
  socket->disconnectFromServer();
}

void InstanceChannel::setRequestHandler(std::function<void(const QByteArray&)> handler) {
  handler_ = std::move(handler);
  // The queue is moved out and cleared before serving. Connections that closed meanwhile get no
  // answer. An empty handler still answers "ok" without passing the line on.
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& [socket, line] : waiting) {
    if (socket->state() != QLocalSocket::ConnectedState) continue;
    if (handler_) handler_(line);
    socket->write("ok\n");
    socket->disconnectFromServer();
  }
}

bool InstanceChannel::send(const QByteArray& request, std::chrono::milliseconds timeout) {
  // A newline in the request would split it into two lines on the wire.
  if (role_ != Role::Later || request.contains('\n')) return false;
  const QDeadlineTimer deadline(timeout);
  while (!deadline.hasExpired()) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    // The remaining time is clamped at 0, so a lapsed deadline makes the wait fail at once rather
    // than block.
    if (!socket.waitForConnected(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)))) {
      // The first instance may hold the lock and not listen yet.
      QThread::msleep(50);
      continue;
    }
    if (!samePeer(socket)) return false;
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)))) return false;
    QByteArray answer;
    while (!answer.contains('\n') && !deadline.hasExpired()) {
      // Waits at least 1 ms. Only an exact "ok\n" counts as delivered, so a closed connection or a
      // partial answer gives false.
      if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)))) break;
      answer += socket.readAll();
    }
    return answer == "ok\n";
  }
  return false;
}

}  // namespace platform
