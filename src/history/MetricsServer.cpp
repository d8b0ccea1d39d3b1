#include "history/MetricsServer.h"

#include <QTcpSocket>
#include <QTimer>

namespace history {

std::optional<ListenAddress> parseListenAddress(const QString& text) {
  QString hostText;
  QString portText;
  const QString t = text.trimmed();
  if (t.startsWith(QLatin1Char('['))) {
    const qsizetype close = t.indexOf(QLatin1String("]:"));
    if (close < 0) return std::nullopt;
    hostText = t.mid(1, close - 1);
    portText = t.mid(close + 2);
  } else if (t.count(QLatin1Char(':')) == 1) {
    hostText = t.section(QLatin1Char(':'), 0, 0);
    portText = t.section(QLatin1Char(':'), 1);
  } else if (!t.contains(QLatin1Char(':'))) {
    portText = t;
  } else {
    return std::nullopt;
  }
  bool ok = false;
  const uint port = portText.toUInt(&ok);
  if (!ok || port == 0 || port > 65535 || portText.startsWith(QLatin1Char('+'))) return std::nullopt;
  ListenAddress address;
  address.port = static_cast<quint16>(port);
  if (hostText.isEmpty()) {
    address.host = QHostAddress(QHostAddress::LocalHost);
  } else if (!address.host.setAddress(hostText)) {
    return std::nullopt;
  }
  return address;
}

MetricsServer::MetricsServer(std::function<std::string()> body, QObject* parent)
    : QObject(parent), body_(std::move(body)) {
  connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
  connect(&server_, &QTcpServer::acceptError, this, [this] { acceptFailed(); });
  // Connections taken from the kernel but not yet served hold descriptors
  // too; one is enough to notice the next client.
  server_.setMaxPendingConnections(1);
  acceptRetry_.setSingleShot(true);
  connect(&acceptRetry_, &QTimer::timeout, this, [this] {
    paused_ = false;
    server_.resumeAccepting();
    accept();
  });
}

bool MetricsServer::listen(const ListenAddress& address) { return server_.listen(address.host, address.port); }

void MetricsServer::acceptFailed() {
  // Out of descriptors (or another resource): the listening socket stays
  // readable, so trying again at once would only spin. Wait for a client
  // to leave, or a moment for the rest of the program to give some back.
  server_.pauseAccepting();
  paused_ = true;
  acceptRetry_.start(kAcceptRetryMs);
}

void MetricsServer::clientGone() {
  --clients_;
  if (paused_) {
    acceptRetry_.stop();
    paused_ = false;
    server_.resumeAccepting();
  }
  accept();
}

void MetricsServer::accept() {
  // At the cap the connections wait: Qt holds at most one taken, and stops
  // taking more until it is asked for.
  while (clients_ < kMaxClients) {
    QTcpSocket* socket = server_.nextPendingConnection();
    if (!socket) break;
    ++clients_;
    socket->setParent(this);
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
    // One that waited for its place may have sent its request, or gone,
    // before anyone listened for it.
    if (socket->bytesAvailable() > 0) readFrom(socket);
    if (socket->state() == QAbstractSocket::UnconnectedState) socket->deleteLater();
  }
}

void MetricsServer::readFrom(QTcpSocket* socket) {
  if (socket->property("answered").toBool()) {
    socket->readAll();
    return;
  }
  QByteArray request = socket->property("request").toByteArray();
  request += socket->read(kLargestRequest + 1 - request.size());
  const qsizetype headerEnd = request.indexOf("\r\n\r\n");
  if (headerEnd < 0) {
    if (request.size() > kLargestRequest) {
      respond(socket, "431 Request Header Fields Too Large", "request too large\n");
    } else {
      socket->setProperty("request", request);
    }
    return;
  }
  const QByteArray line = request.left(request.indexOf("\r\n"));
  const QList<QByteArray> parts = line.split(' ');
  const bool wellFormed = parts.size() == 3 && !parts[0].isEmpty() && parts[1].startsWith('/') &&
                          (parts[2] == "HTTP/1.1" || parts[2] == "HTTP/1.0");
  if (!wellFormed) {
    respond(socket, "400 Bad Request", "bad request\n");
    return;
  }
  const QByteArray path = parts[1].left(parts[1].indexOf('?') < 0 ? parts[1].size() : parts[1].indexOf('?'));
  if (path != "/metrics") {
    respond(socket, "404 Not Found", "not found; the metrics are at /metrics\n");
    return;
  }
  if (parts[0] != "GET" && parts[0] != "HEAD") {
    respond(socket, "405 Method Not Allowed", "only GET and HEAD\n", "Allow: GET, HEAD\r\n");
    return;
  }
  const QByteArray body = QByteArray::fromStdString(body_ ? body_() : std::string());
  respond(socket, "200 OK", body, "Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n",
          parts[0] == "GET");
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
