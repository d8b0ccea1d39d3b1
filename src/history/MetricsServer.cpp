/*
 * Runs a MetricsEndpoint on Qt's event loop. Each way into the endpoint (listen, a ready
 * descriptor, the deadline timer) is followed by follow(). follow() asks the endpoint which
 * descriptors it wants read or written, and when it next needs waking. It then reshapes the two
 * notifier maps and the single-shot timer to match.
 */
#include "history/MetricsServer.h"

#include <set>

namespace history {

std::optional<ListenAddress> parseListenAddress(const QString& text) {
  const std::optional<ListenAddressText> parsed = parseListenAddressText(text.toStdString());
  if (!parsed) return std::nullopt;
  return ListenAddress{QHostAddress(QString::fromStdString(parsed->host)), parsed->port};
}

MetricsServer::MetricsServer(std::function<std::string()> body, QObject* parent)
    : QObject(parent), endpoint_(std::move(body)) {
  deadline_.setSingleShot(true);
  // The endpoint cuts a client off after its whole timeout, never before;
  // a coarse timer firing early would only cost a second wake-up.
  deadline_.setTimerType(Qt::PreciseTimer);
  connect(&deadline_, &QTimer::timeout, this, [this] {
    endpoint_.onDeadline();
    follow();
  });
}

MetricsServer::~MetricsServer() = default;

bool MetricsServer::listen(const ListenAddress& address) {
  ListenAddressText text;
  text.host = address.host.toString().toStdString();
  text.port = address.port;
  text.inet6 = address.host.protocol() == QAbstractSocket::IPv6Protocol;
  if (!endpoint_.listen(text)) return false;
  // Gives the descriptors the endpoint now wants watched their notifiers, and arms the timer.
  follow();
  return true;
}

void MetricsServer::follow() {
  std::set<int> reading, writing;
  for (const MetricsEndpoint::Watch& w : endpoint_.watches()) {
    if (w.read) reading.insert(w.fd);
    if (w.write) writing.insert(w.fd);
  }
  for (const auto& [notifiers, wanted, type] : {std::tuple{&readers_, &reading, QSocketNotifier::Read},
                                                std::tuple{&writers_, &writing, QSocketNotifier::Write}}) {
    for (auto it = notifiers->begin(); it != notifiers->end();) {
      // Taken before any erase, because erasing invalidates it.
      auto next = std::next(it);
      if (!wanted->count(it->first)) {
        // Off at once (its descriptor may be closed already, or reused),
        // deleted later: this may run inside the notifier's own signal.
        it->second->setEnabled(false);
        it->second->deleteLater();
        notifiers->erase(it);
      }
      it = next;
    }
    // watch() returns early for a descriptor already mapped, so only new ones get a notifier.
    for (int fd : *wanted) watch(*notifiers, fd, type);
  }
  deadline_.stop();
  if (const auto next = endpoint_.nextDeadline()) {
    // Rounded up, so the timer never fires before the deadline: 2.3 ms left waits 3 ms. A deadline
    // already past gives 0 below, and the timer fires on the next pass of the loop.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - MetricsEndpoint::Clock::now());
    deadline_.start(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
  }
}

void MetricsServer::watch(Notifiers& notifiers, int fd, QSocketNotifier::Type type) {
  if (notifiers.count(fd)) return;
  auto* notifier = new QSocketNotifier(fd, type, this);
  const bool read = type == QSocketNotifier::Read;
  connect(notifier, &QSocketNotifier::activated, this, [this, fd, read] {
    // Each notifier serves one direction, so a wake-up reports either read or write, never both.
    endpoint_.onReady(fd, read, !read);
    follow();
  });
  notifiers[fd] = notifier;
}

}  // namespace history
