// Echoes to the default gateway as probes on a ProbeEngine that the event
// loop drives: the target's echo is never nested in a gateway echo or held
// up by one, and the caption and tray never wait for the gateway. Each
// result is handed over from the event loop.
#pragma once

#include "ping/ProbeEngineDriver.h"
#include "platform/icmp/NetworkApi.h"
#include "platform/icmp/ProbeEngine.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace app {

class GatewayProbe {
 public:
  struct Result {
    std::uint32_t gateway = 0;  // address bytes in network order; 0 when there was no default route
    std::uint32_t status = 0;   // IP status number; 11010 when no reply came
    std::optional<std::int32_t> roundTripMs;  // only for status 0 (Success)
    std::optional<std::chrono::microseconds> roundTrip;  // the same, as measured
  };
  using MakeNetwork = std::function<std::unique_ptr<platform::icmp::NetworkApi>()>;
  using FindGateway = std::function<std::optional<std::uint32_t>()>;

  // The echoes run on engine when one is given (the program's own), else on
  // the engine of a service of makeNetwork's. finished runs from the event
  // loop of the thread that made the probe.
  GatewayProbe(MakeNetwork makeNetwork, FindGateway findGateway, std::uint32_t timeoutMs,
               std::function<void(const Result&)> finished, platform::icmp::ProbeEngine* engine = nullptr);
  // Forgets an echo still on its way; no result comes after.
  ~GatewayProbe();
  GatewayProbe(const GatewayProbe&) = delete;
  GatewayProbe& operator=(const GatewayProbe&) = delete;

  // Sends one echo to the gateway unless one is still on its way, whose
  // result then stands for this period too. False when skipped.
  bool request();

 private:
  void finish(const Result& result);

  std::unique_ptr<platform::icmp::NetworkApi> ownNetwork_;
  platform::icmp::ProbeEngine* engine_ = nullptr;
  std::shared_ptr<ping::ProbeEngineDriver> driver_;
  FindGateway findGateway_;
  std::uint32_t timeoutMs_;
  std::function<void(const Result&)> finished_;
  QObject receiver_;  // results known at once are queued to it
  bool busy_ = false;
  std::optional<platform::icmp::ProbeEngine::ProbeId> waiting_;
};

}  // namespace app
