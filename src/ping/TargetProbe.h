// One further target's probes, submitted to the probe engine the settings
// window's target uses: no blocking call and no nested loop, so however
// many targets there are, none waits for another. Each send() looks the
// target up (IPv4 first, IPv6 for a name with IPv6 addresses alone, as the
// first target's tick does), sends one probe by the target's method and
// reports its outcome from the event loop once it is known.
#pragma once

#include "ping/ProbeChoice.h"
#include "ping/ProbeObserver.h"
#include "platform/icmp/NetworkApi.h"
#include "platform/icmp/ProbeEngine.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace ping {

// What every target's probe carries, taken from the settings window's boxes
// as the first target's tick reads them.
struct EchoParameters {
  std::size_t payloadBytes = 32;
  std::uint8_t ttl = 0;  // 0: the system's default
  std::chrono::milliseconds timeout{2500};
  bool operator==(const EchoParameters&) const = default;
};

class TargetProbe {
 public:
  struct Result {
    // False: the target did not resolve and nothing was sent (the first
    // target shows "Unable To Resolve Host" then and records nothing).
    bool resolved = true;
    ProbeOutcome outcome;  // when resolved
  };
  using Finished = std::function<void(const Result&)>;

  // network answers the look-ups (its Winsock must be started); the probes
  // run on engine, which the host's loop drives.
  TargetProbe(platform::icmp::NetworkApi& network, platform::icmp::ProbeEngine& engine, std::string target,
              ProbeChoice method, Finished finished);
  // Forgets the probes still on their way: no result comes after.
  ~TargetProbe();
  TargetProbe(const TargetProbe&) = delete;
  TargetProbe& operator=(const TargetProbe&) = delete;

  // Sends one probe now. A probe still waiting from an earlier period keeps
  // waiting; each is reported on its own.
  void send(const EchoParameters& parameters);
  std::size_t waiting() const { return waiting_.size(); }

  const std::string& target() const { return target_; }
  const ProbeChoice& method() const { return method_; }

 private:
  std::optional<platform::icmp::IpAddress> resolve();
  void report(const Result& result);

  platform::icmp::NetworkApi& network_;
  platform::icmp::ProbeEngine& engine_;
  std::string target_;
  ProbeChoice method_;
  Finished finished_;
  std::uint16_t fallbackPort_;
  std::set<platform::icmp::ProbeEngine::ProbeId> waiting_;
  QObject receiver_;  // results are handed over from the loop through it
};

}  // namespace ping
