// Lets the Qt event loop drive a ProbeEngine: a socket notifier per
// descriptor the engine waits on and one single-shot timer for its next
// deadline. The engine never waits itself; answers come as the loop turns.
// One driver per engine: everyone who submits to it refreshes the same one,
// so no descriptor is watched twice.
#pragma once

#include "platform/icmp/ProbeEngine.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <map>
#include <memory>

namespace ping {

class ProbeEngineDriver {
 public:
  explicit ProbeEngineDriver(platform::icmp::ProbeEngine& engine);
  // The driver of engine, made on first use and kept while anyone holds it;
  // the engine must outlive it.
  static std::shared_ptr<ProbeEngineDriver> of(platform::icmp::ProbeEngine& engine);
  ProbeEngineDriver(const ProbeEngineDriver&) = delete;
  ProbeEngineDriver& operator=(const ProbeEngineDriver&) = delete;

  // Call after submitting: the engine's descriptors and deadline may have
  // changed. Answers handed over by the driver refresh it themselves.
  void refresh();

 private:
  void ready(int fd);

  platform::icmp::ProbeEngine& engine_;
  std::map<int, std::unique_ptr<QSocketNotifier>> notifiers_;
  QTimer deadline_;
};

}  // namespace ping
