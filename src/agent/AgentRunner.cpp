#include "agent/AgentRunner.h"

#include "insight/ProbeClock.h"
#include "ping/ProbeChoice.h"
#include "platform/icmp/IpStatus.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace agent {

using platform::icmp::IpAddress;
using platform::icmp::ProbeAnswer;
using platform::icmp::ProbeEngine;
using platform::icmp::ProbeKind;
using platform::icmp::ProbeRequest;

namespace {

// Where ICMP cannot be had, "auto" times TCP connects: port 443, and 80
// while 443 does not answer (as the desktop program does).
constexpr std::uint16_t kFallbackPort = 443;
constexpr std::uint16_t kSecondFallbackPort = 80;
// Round trips on a server's links are often well below a millisecond: the
// agent's histogram takes the SmokePing prober's bounds, doubling from 50 us
// to 26 s, instead of the desktop's around its colour thresholds (as many
// series as the prober's, so a scrape stays the size its users know).
std::vector<std::int64_t> finerBoundsUs() {
  std::vector<std::int64_t> bounds;
  for (std::int64_t us = 50; us <= 26'214'400; us *= 2) bounds.push_back(us);
  return bounds;
}

// A name that cannot be resolved is asked again after this long.
constexpr std::chrono::seconds kResolveRetry{30};

}  // namespace

struct AgentRunner::Target {
  AgentTarget configured;
  ping::ProbeChoice method;
  std::string series;  // the target label of its series
  std::optional<IpAddress> address;
  bool resolving = false;
  bool resolveFailed = false;  // the last lookup found nothing
  Clock::time_point resolveAgain{};
  Clock::time_point due{};
  // Probes of this target still waiting: a timeout longer than the period
  // leaves several, as each period's probe goes out on time regardless.
  std::set<ProbeEngine::ProbeId> inFlight;
  std::uint16_t fallbackPort = kFallbackPort;
  std::string methodText = "icmp";
};

AgentRunner::AgentRunner(const AgentConfig& config, platform::icmp::IcmpBrokerClient* broker)
    : config_(config),
      engine_(platform::icmp::SocketPreference::Automatic, broker),
      exposition_(ping::LatencyThresholds{}, finerBoundsUs()),
      endpoint_([this] { return metrics(); }) {
  if (config.historyPath) history_ = std::make_unique<AgentHistory>(*config.historyPath, config.historyDays);
  adopt(config, Clock::now());
}

AgentRunner::~AgentRunner() = default;

bool AgentRunner::listen(std::string& error) {
  if (endpoint_.listen(config_.listen)) return true;
  error = "cannot listen on " + history::listenAddressText(config_.listen) + ": " + endpoint_.errorText();
  return false;
}

void AgentRunner::reload(const AgentConfig& config) {
  // The endpoint keeps its socket and the history its file: a changed
  // listen address or history takes a restart.
  const AgentConfig running = config_;
  config_ = config;
  config_.listen = running.listen;
  config_.historyPath = running.historyPath;
  config_.historyDays = running.historyDays;
  for (const auto& t : targets_)
    if (std::none_of(config.targets.begin(), config.targets.end(),
                     [&](const AgentTarget& configured) { return configured.host == t->configured.host; }))
      smokeping_.forget(t->series);
  adopt(config, Clock::now());
}

void AgentRunner::adopt(const AgentConfig& config, Clock::time_point now) {
  exposition_.forgetTargetsIdleFor(5 * config.period);
  // The same host probed two ways is two series.
  std::map<std::string, int> hostCount;
  for (const AgentTarget& t : config.targets) ++hostCount[t.host];
  std::vector<std::unique_ptr<Target>> kept;
  for (const AgentTarget& configured : config.targets) {
    const ping::ProbeChoice method = config.methodOf(configured);
    const std::string series =
        hostCount[configured.host] > 1
            ? configured.host + " " + (method.kind == ping::ProbeChoice::Kind::Tcp ? "tcp:" + std::to_string(method.port)
                                 : method.kind == ping::ProbeChoice::Kind::Icmp ? std::string("icmp")
                                                                                : std::string("auto"))
            : configured.host;
    // A target that stays keeps its place in time and its probe in flight.
    const auto same = std::find_if(targets_.begin(), targets_.end(), [&](const std::unique_ptr<Target>& t) {
      return t && t->series == series && t->configured.host == configured.host && t->method == method;
    });
    if (same != targets_.end()) {
      (*same)->configured = configured;
      kept.push_back(std::move(*same));
      continue;
    }
    auto target = std::make_unique<Target>();
    target->configured = configured;
    target->method = method;
    target->series = series;
    target->address = HostResolver::numeric(configured.host);
    if (!target->address) {
      target->resolving = true;
      resolver_.ask(configured.host);
    }
    kept.push_back(std::move(target));
  }
  for (const auto& gone : targets_)
    if (gone)
      for (ProbeEngine::ProbeId id : gone->inFlight) engine_.cancel(id);
  targets_ = std::move(kept);
  // Spread over the period: target i of n is first due i/n of a period from
  // now, so the probes never leave in one burst.
  const auto n = static_cast<long>(targets_.size());
  for (long i = 0; i < n; ++i) {
    Target& t = *targets_[static_cast<std::size_t>(i)];
    if (t.due == Clock::time_point{}) t.due = now + config.period * i / n;
  }
}

std::vector<pollfd> AgentRunner::fds() const {
  std::vector<pollfd> out = engine_.fds();
  for (const auto& w : endpoint_.watches())
    out.push_back({w.fd, static_cast<short>((w.read ? POLLIN : 0) | (w.write ? POLLOUT : 0)), 0});
  out.push_back({resolver_.fd(), POLLIN, 0});
  return out;
}

std::optional<AgentRunner::Clock::time_point> AgentRunner::nextDeadline() const {
  std::optional<Clock::time_point> next = engine_.nextDeadline();
  const auto sooner = [&next](Clock::time_point t) {
    if (!next || t < *next) next = t;
  };
  if (const auto endpoint = endpoint_.nextDeadline()) sooner(*endpoint);
  if (history_)
    if (const auto write = history_->nextWrite()) sooner(*write);
  for (const auto& t : targets_) sooner(t->due);
  return next;
}

void AgentRunner::onReady(const pollfd& ready) {
  if (ready.fd == resolver_.fd()) {
    for (const HostResolver::Answer& answer : resolver_.takeAnswers()) resolved(answer);
    return;
  }
  for (const pollfd& engineFd : engine_.fds()) {
    if (engineFd.fd == ready.fd) {
      engine_.onReady(ready.fd);
      return;
    }
  }
  endpoint_.onReady(ready.fd, ready.revents & (POLLIN | POLLHUP | POLLERR), ready.revents & POLLOUT);
}

void AgentRunner::onDeadline(Clock::time_point now) {
  engine_.onDeadline(now);
  endpoint_.onDeadline(now);
  if (history_) history_->write(now);
  for (const auto& t : targets_) {
    if (t->due > now) continue;
    probe(*t, now);
    // The next one a period after this one was due, not after it left:
    // a late loop does not shift the schedule. A loop that fell a whole
    // period behind starts afresh from now.
    t->due += config_.period;
    if (t->due <= now) t->due = now + config_.period;
  }
}

void AgentRunner::resolved(const HostResolver::Answer& answer) {
  for (const auto& t : targets_) {
    if (t->configured.host != answer.host) continue;
    t->resolving = false;
    t->address = answer.address;
    t->resolveFailed = !answer.address;
    if (!answer.address) t->resolveAgain = Clock::now() + kResolveRetry;
  }
}

void AgentRunner::probe(Target& target, Clock::time_point now) {
  if (!target.address) {
    // A name still being looked up for the first time is not probed yet;
    // one that could not be resolved is counted, as a target that cannot
    // be reached, and asked for again now and then.
    if (target.resolving) return;
    if (now >= target.resolveAgain) {
      target.resolving = true;
      resolver_.ask(target.configured.host);
    }
    if (!target.resolveFailed) return;
    ProbeAnswer answer;
    answer.answered = true;
    finish(target, answer, platform::icmp::IP_BAD_DESTINATION);
    return;
  }
  ProbeRequest request;
  request.destination = *target.address;
  request.timeout = config_.timeout;
  request.data.assign(static_cast<std::size_t>(config_.payloadBytes), 0);
  bool tcp = target.method.kind == ping::ProbeChoice::Kind::Tcp;
  std::uint16_t port = target.method.port;
  if (target.method.kind == ping::ProbeChoice::Kind::Auto &&
      engine_.openEchoChannel(platform::icmp::Family::of(*target.address)).kind == platform::icmp::SocketKind::None) {
    tcp = true;
    port = target.fallbackPort;
  }
  if (tcp) {
    request.kind = ProbeKind::TcpConnect;
    request.port = port;
  }
  target.methodText = ping::methodName(tcp, port);
  Target* probed = &target;
  // The engine never completes a probe from submit() itself, so the id is
  // known before the completion can run.
  auto id = std::make_shared<ProbeEngine::ProbeId>(0);
  *id = engine_.submit(std::move(request), [this, probed, tcp, id](const ProbeAnswer& answer) {
    probed->inFlight.erase(*id);
    if (tcp && probed->method.kind == ping::ProbeChoice::Kind::Auto && !answer.answered)
      probed->fallbackPort = probed->fallbackPort == kFallbackPort ? kSecondFallbackPort : kFallbackPort;
    finish(*probed, answer, answer.answered ? answer.status : platform::icmp::IP_REQ_TIMED_OUT);
  });
  target.inFlight.insert(*id);
}

void AgentRunner::finish(Target& target, const ProbeAnswer& answer, std::uint32_t status) {
  ++finished_;
  const bool received = answer.answered && status == platform::icmp::IP_SUCCESS;
  const insight::ProbeSample sample =
      insight::sampleNow(received, received ? static_cast<double>(answer.roundTrip.count()) / 1000.0 : 0);
  exposition_.add(target.series, sample, status, target.methodText);
  smokeping_.add(target.series, target.address ? target.address->text() : std::string(),
                 received ? std::optional<std::chrono::microseconds>(answer.roundTrip) : std::nullopt);
  exposition_.describe(target.series, target.configured.label, target.address ? target.address->text() : std::string());
  if (history_) {
    history::ProbeRecord record;
    record.utcMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    record.target = target.series;
    record.address = target.address ? target.address->text() : std::string();
    record.method = target.methodText;
    record.status = status;
    if (received) record.roundTrip = answer.roundTrip;
    history_->record(std::move(record));
  }
}

std::string AgentRunner::metrics() const {
  return config_.names == MetricNames::Smokeping ? smokeping_.render() : exposition_.render();
}

}  // namespace agent
