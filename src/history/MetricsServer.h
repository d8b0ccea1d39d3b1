// A small HTTP responder on the event loop that serves the metrics at
// /metrics. One request per connection; requests are bounded in size and
// time, so a slow or hostile client costs a socket and a timer, never the
// pinging. At most kMaxClients are served at once; the rest wait in the
// listen queue. When the process runs out of descriptors, accepting pauses
// (rather than retrying a failing accept at full speed) until a client
// leaves or a short while has passed.
#pragma once

#include "history/ListenAddressText.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QTcpSocket;

namespace history {

struct ListenAddress {
  QHostAddress host;
  quint16 port = 0;
};

// The text read by parseListenAddressText's rules; nullopt when it is none
// of the forms it takes.
std::optional<ListenAddress> parseListenAddress(const QString& text);

class MetricsServer : public QObject {
  Q_OBJECT
 public:
  static constexpr qsizetype kLargestRequest = 8192;
  static constexpr int kClientTimeoutMs = 5000;
  static constexpr int kMaxClients = 32;
  static constexpr int kAcceptRetryMs = 250;

  explicit MetricsServer(std::function<std::string()> body, QObject* parent = nullptr);
  ~MetricsServer() override;
  bool listen(const ListenAddress& address);
  QString errorString() const { return server_.errorString(); }
  quint16 port() const { return server_.serverPort(); }
  // Clients being served now (for tests).
  int clientCount() const { return clients_; }

 private:
  void accept();
  void clientGone();
  void readFrom(QTcpSocket* socket);
  void respond(QTcpSocket* socket, const QByteArray& status, const QByteArray& body,
               const QByteArray& extraHeaders = {}, bool withBody = true);

  std::function<std::string()> body_;
  QTcpServer server_;
  std::unique_ptr<QSocketNotifier> incoming_;
  QTimer acceptRetry_;
  int clients_ = 0;
};

}  // namespace history
