#include "ping/ProbeEngineDriver.h"

#include <algorithm>
#include <chrono>

namespace ping {

ProbeEngineDriver::ProbeEngineDriver(platform::icmp::ProbeEngine& engine) : engine_(engine) {
  deadline_.setSingleShot(true);
  deadline_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&deadline_, &QTimer::timeout, [this] {
    engine_.onDeadline();
    refresh();
  });
}

std::shared_ptr<ProbeEngineDriver> ProbeEngineDriver::of(platform::icmp::ProbeEngine& engine) {
  // Only the thread of the event loop drives engines, so no lock.
  static std::map<const platform::icmp::ProbeEngine*, std::weak_ptr<ProbeEngineDriver>> drivers;
  std::weak_ptr<ProbeEngineDriver>& known = drivers[&engine];
  if (std::shared_ptr<ProbeEngineDriver> driver = known.lock()) return driver;
  auto driver = std::make_shared<ProbeEngineDriver>(engine);
  known = driver;
  return driver;
}

void ProbeEngineDriver::refresh() {
  std::map<int, std::unique_ptr<QSocketNotifier>> kept;
  for (const pollfd& wanted : engine_.fds()) {
    const auto type = (wanted.events & POLLOUT) ? QSocketNotifier::Write : QSocketNotifier::Read;
    auto found = notifiers_.find(wanted.fd);
    if (found != notifiers_.end() && found->second->type() == type) {
      kept[wanted.fd] = std::move(found->second);
      continue;
    }
    auto notifier = std::make_unique<QSocketNotifier>(wanted.fd, type);
    const int fd = wanted.fd;
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this, fd] { ready(fd); });
    kept[wanted.fd] = std::move(notifier);
  }
  // Notifiers of descriptors the engine no longer waits on stop now, before
  // a number may be reused, and go once the loop is out of their signal.
  for (auto& [fd, dropped] : notifiers_)
    if (dropped) {
      dropped->setEnabled(false);
      dropped.release()->deleteLater();
    }
  notifiers_ = std::move(kept);
  const auto next = engine_.nextDeadline();
  if (!next) {
    deadline_.stop();
    return;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - platform::icmp::ProbeEngine::Clock::now());
  deadline_.start(static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 24 * 3600 * 1000)));
}

void ProbeEngineDriver::ready(int fd) {
  engine_.onReady(fd);
  refresh();
}

}  // namespace ping
