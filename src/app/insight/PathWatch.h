// Keeps the path to the target under watch on the program's engine, beside
// the target's own echoes: a PathProber whose wakes a timer of the event
// loop serves, begun afresh when the address probed or the period changes.
// What it finds is handed over from the event loop after each round, never
// from inside an answer (a shared engine may hand answers over inside
// someone else's blocking echo).
#pragma once

#include "path/PathProber.h"
#include "ping/ProbeEngineDriver.h"
#include "platform/icmp/ProbeEngine.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

class PathWatch {
 public:
  // roundDone runs from the event loop after each round of the path.
  PathWatch(platform::icmp::ProbeEngine& engine, std::function<void()> roundDone);
  ~PathWatch();
  PathWatch(const PathWatch&) = delete;
  PathWatch& operator=(const PathWatch&) = delete;

  // Probes the path to address (printed IPv4 or IPv6, as the echo went) one
  // round per period. The same target, address and period keep the path
  // found; anything else finds it again. False when address is not one.
  bool follow(const std::string& target, const std::string& address, std::chrono::milliseconds period);
  void stop();

  // The path watched now; none when nothing is.
  const path::PathProber* prober() const { return prober_.get(); }
  const std::string& target() const { return target_; }
  const std::string& address() const { return address_; }

 private:
  void wake();
  void rearm();

  platform::icmp::ProbeEngine& engine_;
  std::function<void()> roundDone_;
  ping::ProbeEngineDriver driver_;
  QTimer timer_;
  QObject receiver_;  // rounds done are queued to it
  std::unique_ptr<path::PathProber> prober_;
  std::string target_, address_;
  std::chrono::milliseconds period_{0};
};

}  // namespace app
