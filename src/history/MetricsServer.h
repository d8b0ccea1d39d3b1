// The metrics endpoint on Qt's event loop: MetricsEndpoint does the HTTP
// work, and this class watches the descriptors it names with socket
// notifiers and wakes it at its next deadline.
#pragma once

#include "history/ListenAddressText.h"
#include "history/MetricsEndpoint.h"

#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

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
  static constexpr qsizetype kLargestRequest = MetricsEndpoint::kLargestRequest;
  static constexpr int kClientTimeoutMs = static_cast<int>(MetricsEndpoint::kClientTimeout.count());
  static constexpr int kMaxClients = static_cast<int>(MetricsEndpoint::kMaxClients);
  static constexpr int kAcceptRetryMs = static_cast<int>(MetricsEndpoint::kAcceptRetry.count());

  explicit MetricsServer(std::function<std::string()> body, QObject* parent = nullptr);
  ~MetricsServer() override;
  bool listen(const ListenAddress& address);
  QString errorString() const { return QString::fromStdString(endpoint_.errorText()); }
  quint16 port() const { return endpoint_.port(); }
  // Clients being served now (for tests).
  int clientCount() const { return static_cast<int>(endpoint_.clientCount()); }

 private:
  using Notifiers = std::map<int, QSocketNotifier*>;
  // Brings the notifiers and the timer in line with what the endpoint
  // wants watched now.
  void follow();
  void watch(Notifiers& notifiers, int fd, QSocketNotifier::Type type);

  MetricsEndpoint endpoint_;
  Notifiers readers_;
  Notifiers writers_;
  QTimer deadline_;
};

}  // namespace history
