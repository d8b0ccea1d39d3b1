#include "app/insight/GatewayProbe.h"

#include "platform/icmp/IpStatus.h"
#include "platform/icmp/WinsockTypes.h"

#include <QMetaObject>

#include <array>

namespace app {

namespace icmp = platform::icmp;

GatewayProbe::GatewayProbe(MakeNetwork makeNetwork, FindGateway findGateway, std::uint32_t timeoutMs,
                           std::function<void(const Result&)> finished)
    : makeNetwork_(std::move(makeNetwork)),
      findGateway_(std::move(findGateway)),
      timeoutMs_(timeoutMs),
      finished_(std::move(finished)) {
  thread_ = std::thread([this] { run(); });
}

GatewayProbe::~GatewayProbe() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool GatewayProbe::request() {
  {
    std::lock_guard lock(mutex_);
    if (busy_ || requested_ || stopping_) return false;
    requested_ = true;
  }
  wake_.notify_one();
  return true;
}

GatewayProbe::Result GatewayProbe::echoOnce(icmp::NetworkApi& network, icmp::IcmpHandle handle) {
  Result result;
  result.status = icmp::IP_REQ_TIMED_OUT;
  const std::optional<std::uint32_t> gateway = findGateway_();
  if (!gateway) return result;
  result.gateway = *gateway;
  // The size the program sends by default; the gateway needs nothing else.
  const std::array<char, 32> payload{};
  std::array<std::uint8_t, icmp::echo_reply::RecordSize + payload.size() + 8> reply{};
  const std::uint32_t replies = network.IcmpSendEcho(handle, *gateway, payload.data(), payload.size(), nullptr,
                                                     reply.data(), static_cast<std::uint32_t>(reply.size()), timeoutMs_);
  if (replies == 0) return result;
  result.status = icmp::readLe32(reply.data() + icmp::echo_reply::Status);
  if (result.status == icmp::IP_SUCCESS) {
    result.roundTripMs = static_cast<std::int32_t>(icmp::readLe32(reply.data() + icmp::echo_reply::RoundTripTime));
    result.roundTrip = std::chrono::milliseconds(*result.roundTripMs);
  }
  return result;
}

void GatewayProbe::run() {
  // The waiting echo looks in every slice whether the program is ending.
  icmp::IcmpHandle handle = 0;
  std::unique_ptr<icmp::NetworkApi> network;
  network = makeNetwork_([this, &network, &handle] {
    if (stopping_ && network) network->IcmpAbandonEcho(handle);
  });
  handle = network->IcmpCreateFile();
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return requested_ || stopping_; });
      if (stopping_) break;
      requested_ = false;
      busy_ = true;
    }
    const Result result = echoOnce(*network, handle);
    {
      std::lock_guard lock(mutex_);
      busy_ = false;
      if (stopping_) break;
      // Queued to the receiver, which the destructor outlives the thread
      // with: a result still queued when the probe goes is dropped by Qt.
      QMetaObject::invokeMethod(
          &receiver_, [this, result] { finished_(result); }, Qt::QueuedConnection);
    }
  }
  network->IcmpCloseHandle(handle);
}

}  // namespace app
