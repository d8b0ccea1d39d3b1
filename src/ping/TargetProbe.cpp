/*
 * Resolves the target on each send, submits one probe to the shared engine and hands each outcome
 * back through a callback queued on the event loop. The ids of submitted probes are kept until
 * their answers come, so the destructor can cancel them. In Auto mode without an ICMP socket the
 * probe becomes a TCP connect whose port switches between 443 and 80 after each unanswered try.
 */
#include "ping/TargetProbe.h"

#include "platform/icmp/IpStatus.h"

#include <QTimer>

#include <cstring>
#include <memory>

namespace ping {

namespace icmp = platform::icmp;

namespace {

// As the first target's fallback: HTTPS, and HTTP while HTTPS stays silent.
constexpr std::uint16_t kFallbackPort = 443;
constexpr std::uint16_t kSecondFallbackPort = 80;

}  // namespace

TargetProbe::TargetProbe(icmp::NetworkApi& network, icmp::ProbeEngine& engine, std::string target,
                         ProbeChoice method, Finished finished)
    : network_(network),
      engine_(engine),
      target_(std::move(target)),
      method_(method),
      finished_(std::move(finished)),
      fallbackPort_(kFallbackPort) {}

TargetProbe::~TargetProbe() {
  for (const icmp::ProbeEngine::ProbeId id : waiting_) engine_.cancel(id);
}

std::optional<icmp::IpAddress> TargetProbe::resolve() {
  // IPv4 first, using the first address gethostbyname lists; only when that finds nothing is the
  // first IPv6 address from getaddrinfo used.
  if (const auto entry = network_.gethostbyname(target_.c_str()); entry && !entry->h_addr_list.empty()) {
    std::uint32_t address = 0;
    std::memcpy(&address, entry->h_addr_list.front().data(), sizeof address);
    return icmp::IpAddress::inet(address);
  }
  std::vector<icmp::SockaddrIn6> addresses;
  if (network_.getaddrinfo(target_.c_str(), addresses) == 0 && !addresses.empty())
    return icmp::IpAddress::inet6(addresses.front());
  return std::nullopt;
}

void TargetProbe::send(const EchoParameters& parameters) {
  const std::optional<icmp::IpAddress> address = resolve();
  if (!address) {
    Result result;
    result.resolved = false;
    result.outcome.target = target_;
    // Queued through receiver_ so the caller never sees the result inside send, and a probe
    // destroyed first delivers nothing.
    QTimer::singleShot(0, &receiver_, [this, result] { report(result); });
    return;
  }
  icmp::ProbeRequest request;
  request.destination = *address;
  request.ttl = parameters.ttl;
  request.timeout = parameters.timeout;
  bool tcp = method_.kind == ProbeChoice::Kind::Tcp;
  std::uint16_t port = method_.port;
  if (method_.kind == ProbeChoice::Kind::Auto &&
      engine_.openEchoChannel(icmp::Family::of(*address)).kind == icmp::SocketKind::None) {
    tcp = true;
    port = fallbackPort_;
  }
  if (tcp) {
    request.kind = icmp::ProbeKind::TcpConnect;
    request.port = port;
  } else {
    request.data.assign(parameters.payloadBytes, ' ');
  }
  Result result;
  result.outcome.target = target_;
  result.outcome.addressText = address->text();
  result.outcome.method = methodName(tcp, port);
  // The engine never completes a probe inside submit(), so the id is known
  // before its completion can run.
  auto id = std::make_shared<icmp::ProbeEngine::ProbeId>(0);
  *id = engine_.submit(std::move(request), [this, id, tcp, result](const icmp::ProbeAnswer& answer) mutable {
    // The completion finds its own id through the shared pointer that submit's return value filled
    // in.
    waiting_.erase(*id);
    if (tcp && method_.kind == ProbeChoice::Kind::Auto && !answer.answered)
      fallbackPort_ = fallbackPort_ == kFallbackPort ? kSecondFallbackPort : kFallbackPort;
    result.outcome.status = answer.answered ? answer.status : icmp::IP_REQ_TIMED_OUT;
    if (answer.answered && answer.status == icmp::IP_SUCCESS) {
      result.outcome.roundTrip = answer.roundTrip;
      // duration_cast truncates, so 1999 µs becomes 1 ms for the caption while roundTrip keeps the
      // full microseconds.
      result.outcome.roundTripMs = static_cast<std::int32_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(answer.roundTrip).count());
    }
    // From the loop: the engine is shared, and may hand this answer over
    // inside the first target's blocking echo.
    QTimer::singleShot(0, &receiver_, [this, result] { report(result); });
  });
  waiting_.insert(*id);
}

void TargetProbe::report(const Result& result) {
  if (finished_) finished_(result);
}

}  // namespace ping
