#include "app/insight/PathWatch.h"

#include "platform/icmp/BrokerRateLimit.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace app {

namespace icmp = platform::icmp;

namespace {

std::optional<icmp::IpAddress> parseAddress(const std::string& text) {
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return icmp::IpAddress::inet(v4.s_addr);
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    icmp::Ipv6Address bytes{};
    static_assert(sizeof bytes == sizeof v6);
    std::memcpy(&bytes, &v6, sizeof v6);
    return icmp::IpAddress::inet6(bytes);
  }
  return std::nullopt;
}

}  // namespace

PathWatch::PathWatch(icmp::ProbeEngine& engine, std::function<void()> roundDone)
    : engine_(engine), roundDone_(std::move(roundDone)), driver_(engine) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] { wake(); });
}

PathWatch::~PathWatch() { stop(); }

bool PathWatch::follow(const std::string& target, const std::string& address, std::chrono::milliseconds period) {
  if (prober_ && target == target_ && address == address_ && period == period_) return true;
  const auto destination = parseAddress(address);
  stop();
  if (!destination || period.count() <= 0) return false;
  path::PathProberConfig config;
  config.target = *destination;
  config.period = period;
  // As velmora-path: an answer later than two periods (within one to five
  // seconds) is lost, so a slow round does not pile up behind the next.
  config.timeout = std::chrono::milliseconds(std::clamp<std::int64_t>(2 * period.count(), 1000, 5000));
  // Without an ICMP socket the path is asked the unprivileged way; through
  // the raw-socket helper a round keeps to the helper's rate, as it would
  // refuse probes sent faster.
  const icmp::SocketKind channel = engine_.openEchoChannel(icmp::Family::of(*destination)).kind;
  if (channel == icmp::SocketKind::None) config.kind = icmp::ProbeKind::Udp;
  if (channel == icmp::SocketKind::Raw) config.minimumSpacing = icmp::broker::BrokerRateLimit::kInterval;
  prober_ = std::make_unique<path::PathProber>(engine_, config);
  prober_->setRoundDone([this] {
    QTimer::singleShot(0, &receiver_, [this] {
      if (roundDone_) roundDone_();
    });
  });
  target_ = target;
  address_ = address;
  period_ = period;
  prober_->start();
  rearm();
  return true;
}

void PathWatch::stop() {
  timer_.stop();
  // The prober cancels what it has in flight as it goes.
  prober_.reset();
  target_.clear();
  address_.clear();
  period_ = std::chrono::milliseconds(0);
  driver_.refresh();
}

void PathWatch::wake() {
  if (!prober_) return;
  prober_->onTimer();
  rearm();
}

void PathWatch::rearm() {
  driver_.refresh();
  if (!prober_) {
    timer_.stop();
    return;
  }
  // An answer may plan the prober's next sends (the path found, a round
  // begun) without anyone asking it when to wake, and the answer may come
  // through any driver of the shared engine; so it is looked at again at
  // least this often.
  constexpr std::chrono::milliseconds kLookAgain{250};
  auto wait = kLookAgain;
  if (const auto next = prober_->nextWake())
    wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*next - path::PathProber::Clock::now()));
  timer_.start(static_cast<int>(std::max<std::int64_t>(wait.count(), 0)));
}

}  // namespace app
