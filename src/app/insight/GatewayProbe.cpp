#include "app/insight/GatewayProbe.h"

#include "platform/icmp/IpStatus.h"
#include "platform/icmp/PermissionHint.h"

#include <QTimer>

namespace app {

namespace icmp = platform::icmp;

GatewayProbe::GatewayProbe(MakeNetwork makeNetwork, FindGateway findGateway, std::uint32_t timeoutMs,
                           std::function<void(const Result&)> finished, icmp::ProbeEngine* engine)
    : engine_(engine), findGateway_(std::move(findGateway)), timeoutMs_(timeoutMs), finished_(std::move(finished)) {
  if (!engine_ && makeNetwork) {
    ownNetwork_ = makeNetwork();
    engine_ = ownNetwork_->probeEngine();
  }
  if (engine_) driver_ = ping::ProbeEngineDriver::of(*engine_);
}

GatewayProbe::~GatewayProbe() {
  if (waiting_) engine_->cancel(*waiting_);
}

bool GatewayProbe::request() {
  if (busy_) return false;
  busy_ = true;
  Result result;
  result.status = icmp::IP_REQ_TIMED_OUT;
  const std::optional<std::uint32_t> gateway = findGateway_();
  if (gateway) result.gateway = *gateway;
  icmp::EchoChannelState channel;
  if (engine_) channel = engine_->openEchoChannel(icmp::Family::inet());
  if (!gateway || *gateway == 0 || channel.kind == icmp::SocketKind::None) {
    // Known at once, handed over from the loop all the same, as an answer is.
    if (gateway && *gateway != 0) {
      icmp::printSocketPermissionHintOnce(channel.datagramError, channel.rawError);
      result.status = icmp::IP_GENERAL_FAILURE;
    } else if (gateway) {
      result.status = icmp::IP_BAD_DESTINATION;
    }
    QTimer::singleShot(0, &receiver_, [this, result] { finish(result); });
    return true;
  }
  icmp::ProbeRequest probe;
  probe.destination = icmp::IpAddress::inet(*gateway);
  // The size the program sends by default; the gateway needs nothing else.
  probe.data.assign(32, 0);
  probe.timeout = std::chrono::milliseconds(timeoutMs_);
  waiting_ = engine_->submit(std::move(probe), [this, result](const icmp::ProbeAnswer& answer) mutable {
    waiting_.reset();
    if (answer.answered) result.status = answer.status;
    if (answer.answered && answer.status == icmp::IP_SUCCESS) {
      result.roundTrip = answer.roundTrip;
      result.roundTripMs = static_cast<std::int32_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(answer.roundTrip).count());
    }
    // From the event loop, as every result: a shared engine may hand the
    // answer over inside another probe's completion or a blocking echo.
    QTimer::singleShot(0, &receiver_, [this, result] { finish(result); });
  });
  driver_->refresh();
  return true;
}

void GatewayProbe::finish(const Result& result) {
  busy_ = false;
  finished_(result);
}

}  // namespace app
