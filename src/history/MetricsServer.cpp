#include "history/MetricsServer.h"

#include "history/MetricsRequest.h"

#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace history {

std::optional<ListenAddress> parseListenAddress(const QString& text) {
  const std::optional<ListenAddressText> parsed = parseListenAddressText(text.toStdString());
  if (!parsed) return std::nullopt;
  return ListenAddress{QHostAddress(QString::fromStdString(parsed->host)), parsed->port};
}

MetricsServer::MetricsServer(std::function<std::string()> body, QObject* parent)
    : QObject(parent), body_(std::move(body)) {
  acceptRetry_.setSingleShot(true);
  connect(&acceptRetry_, &QTimer::timeout, this, [this] { accept(); });
}

MetricsServer::~MetricsServer() = default;

bool MetricsServer::listen(const ListenAddress& address) {
  if (!server_.listen(address.host, address.port)) return false;
  // Qt's server only listens; the connections are taken here, where a
  // failed accept can be told apart (Qt keeps the first error a listening
  // socket ever had, so a passing EAGAIN hides a later EMFILE and its
  // accepting never pauses).
  server_.pauseAccepting();
  incoming_ = std::make_unique<QSocketNotifier>(server_.socketDescriptor(), QSocketNotifier::Read);
  connect(incoming_.get(), &QSocketNotifier::activated, this, [this] { accept(); });
  return true;
}

void MetricsServer::clientGone() {
  --clients_;
  // A place, and a descriptor, are free again.
  acceptRetry_.stop();
  accept();
}

void MetricsServer::accept() {
  if (!incoming_) return;
  incoming_->setEnabled(false);
  while (clients_ < kMaxClients) {
    const int fd = ::accept4(static_cast<int>(server_.socketDescriptor()), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      // Out of descriptors or memory: the connection stays queued and the
      // socket readable, so trying again at once would only spin. Wait for
      // a client to leave, or a moment for the rest of the program to give
      // some back.
      acceptRetry_.start(kAcceptRetryMs);
      return;
    }
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(fd)) {
      ::close(fd);
      delete socket;
      continue;
    }
    ++clients_;
    connect(socket, &QObject::destroyed, this, [this] { clientGone(); });
    // A client that sends too slowly, or never finishes, is cut off: after
    // the whole timeout, never before (a coarse timer may fire 5 % early).
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    deadline->setTimerType(Qt::PreciseTimer);
    connect(deadline, &QTimer::timeout, socket, [socket] {
      socket->abort();
      socket->deleteLater();  // its place goes to the next client
    });
    deadline->start(kClientTimeoutMs);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::errorOccurred, socket, [socket] { socket->deleteLater(); });
  }
  // At the cap the rest wait in the listen queue until a client leaves.
  if (clients_ < kMaxClients) incoming_->setEnabled(true);
}

void MetricsServer::readFrom(QTcpSocket* socket) {
  if (socket->property("answered").toBool()) {
    socket->readAll();
    return;
  }
  QByteArray request = socket->property("request").toByteArray();
  request += socket->read(kLargestRequest + 1 - request.size());
  const MetricsRequest judged =
      judgeMetricsRequest(std::string_view(request.constData(), static_cast<std::size_t>(request.size())),
                          static_cast<std::size_t>(kLargestRequest));
  switch (judged.answer) {
    case MetricsRequest::Answer::NeedMore:
      socket->setProperty("request", request);
      return;
    case MetricsRequest::Answer::TooLarge:
      respond(socket, "431 Request Header Fields Too Large", "request too large\n");
      return;
    case MetricsRequest::Answer::BadRequest:
      respond(socket, "400 Bad Request", "bad request\n");
      return;
    case MetricsRequest::Answer::NotFound:
      respond(socket, "404 Not Found", "not found; the metrics are at /metrics\n");
      return;
    case MetricsRequest::Answer::MethodNotAllowed:
      respond(socket, "405 Method Not Allowed", "only GET and HEAD\n", "Allow: GET, HEAD\r\n");
      return;
    case MetricsRequest::Answer::Metrics: {
      const QByteArray body = QByteArray::fromStdString(body_ ? body_() : std::string());
      respond(socket, "200 OK", body, "Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n", judged.withBody);
      return;
    }
  }
}

void MetricsServer::respond(QTcpSocket* socket, const QByteArray& status, const QByteArray& body,
                            const QByteArray& extraHeaders, bool withBody) {
  socket->setProperty("answered", true);
  socket->setProperty("request", QVariant());
  QByteArray reply = "HTTP/1.1 " + status + "\r\n";
  if (!extraHeaders.contains("Content-Type")) reply += "Content-Type: text/plain; charset=utf-8\r\n";
  reply += extraHeaders;
  reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
  if (withBody) reply += body;
  socket->write(reply);
  socket->disconnectFromHost();
}

}  // namespace history
