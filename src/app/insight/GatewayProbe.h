// Echoes to the default gateway, one at a time, on a thread of their own
// with their own ICMP handle: the target's echo (which keeps the event loop
// serving while it waits) is never nested in a gateway echo or held up by
// one, and the caption and tray never wait for the gateway. Each result is
// handed to the main thread's event loop.
#pragma once

#include "platform/icmp/NetworkApi.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace app {

class GatewayProbe {
 public:
  struct Result {
    std::uint32_t gateway = 0;  // address bytes in network order; 0 when there was no default route
    std::uint32_t status = 0;   // IP status number; 11010 when no reply came
    std::optional<std::int32_t> roundTripMs;  // only for status 0 (Success)
    std::optional<std::chrono::microseconds> roundTrip;  // the same, as measured
  };
  using MakeNetwork = std::function<std::unique_ptr<platform::icmp::NetworkApi>(std::function<void()> serveEvents)>;
  using FindGateway = std::function<std::optional<std::uint32_t>()>;

  // finished runs on the thread that made the probe, from its event loop.
  GatewayProbe(MakeNetwork makeNetwork, FindGateway findGateway, std::uint32_t timeoutMs,
               std::function<void(const Result&)> finished);
  // Gives up a waiting echo and ends the thread; no result comes after.
  ~GatewayProbe();
  GatewayProbe(const GatewayProbe&) = delete;
  GatewayProbe& operator=(const GatewayProbe&) = delete;

  // Sends one echo to the gateway unless one is still on its way, whose
  // result then stands for this period too. False when skipped.
  bool request();

 private:
  void run();
  Result echoOnce(platform::icmp::NetworkApi& network, platform::icmp::IcmpHandle handle);

  MakeNetwork makeNetwork_;
  FindGateway findGateway_;
  std::uint32_t timeoutMs_;
  std::function<void(const Result&)> finished_;
  QObject receiver_;  // lives on the making thread: results are queued to it
  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;
  bool busy_ = false;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace app
