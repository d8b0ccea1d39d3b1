#include "path/PathProber.h"

#include "insight/ProbeClock.h"
#include "platform/icmp/IpStatus.h"

#include <algorithm>

namespace path {
namespace {

using platform::icmp::ProbeAnswer;
using platform::icmp::ProbeEngine;

// TTLs asked at once while the path is found: a home path is found in one
// go, and a long one does not send thirty echoes to the target at once.
constexpr int kDiscoveryBatch = 8;
// With the target unreached, the path is looked for again this often, in
// rounds: it may only have been down.
constexpr std::size_t kRetryUnreachedRounds = 10;
// Another responder at a hop in this many rounds in a row is a new path,
// not one answer of a load-balanced pair.
constexpr int kResponderChangeRounds = 2;

bool timeExceeded(const ProbeAnswer& answer) {
  return answer.answered && answer.status == platform::icmp::IP_TTL_EXPIRED_TRANSIT;
}

double milliseconds(std::chrono::microseconds roundTrip) { return static_cast<double>(roundTrip.count()) / 1000.0; }

}  // namespace

PathProber::PathProber(ProbeEngine& engine, PathProberConfig config)
    : engine_(engine), config_(std::move(config)), hold_(config_.verdictRounds) {
  config_.maxHops = std::clamp(config_.maxHops, 1, 255);
  if (config_.period.count() < 1) config_.period = std::chrono::milliseconds(1);
}

PathProber::~PathProber() { cancelAll(); }

void PathProber::cancelAll() {
  for (const auto id : inFlight_) engine_.cancel(id);
  inFlight_.clear();
}

void PathProber::start(Clock::time_point now) { discover(now); }

ProbeEngine::ProbeId PathProber::submit(int ttl, ProbeEngine::Completion done) {
  platform::icmp::ProbeRequest request;
  request.kind = config_.kind;
  request.destination = config_.target;
  request.ttl = static_cast<std::uint8_t>(ttl);
  request.data.assign(config_.dataSize, 0);
  request.timeout = config_.timeout;
  // The id is known only once submit returns; the completion never runs
  // inside submit, so it always finds the id listed.
  auto id = std::make_shared<ProbeEngine::ProbeId>(0);
  *id = engine_.submit(request, [this, id, done = std::move(done)](const ProbeAnswer& answer) {
    inFlight_.erase(*id);
    done(answer);
  });
  inFlight_.insert(*id);
  return *id;
}

bool PathProber::fromTarget(const ProbeAnswer& answer) const {
  return answer.answered && !timeExceeded(answer) && answer.from.sameHost(config_.target);
}

void PathProber::discover(Clock::time_point now) {
  cancelAll();
  pending_.clear();
  rounds_.clear();
  nextRoundAt_.reset();
  discovering_ = true;
  rediscoverWanted_ = false;
  discovery_.clear();
  nextDiscoveryTtl_ = 1;
  sendDiscoveryBatch(now);
}

void PathProber::sendDiscoveryBatch(Clock::time_point now) {
  const int last = std::min(config_.maxHops, nextDiscoveryTtl_ + kDiscoveryBatch - 1);
  for (int ttl = nextDiscoveryTtl_; ttl <= last; ++ttl) {
    discovery_[ttl] = std::nullopt;
    submit(ttl, [this, ttl](const ProbeAnswer& answer) { discoveryAnswered(ttl, answer); });
  }
  nextDiscoveryTtl_ = last + 1;
  // Silent hops do not hold the next batch back for a whole timeout.
  nextBatchAt_ = nextDiscoveryTtl_ <= config_.maxHops ? std::optional(now + config_.period / 2) : std::nullopt;
}

void PathProber::discoveryAnswered(int ttl, const ProbeAnswer& answer) {
  Outcome outcome;
  outcome.answered = answer.answered;
  outcome.status = answer.status;
  outcome.from = answer.from;
  outcome.roundTrip = answer.roundTrip;
  discovery_[ttl] = outcome;

  bool reached = false;
  const std::optional<int> end = discoveryEnd(reached);
  bool before = true;  // every TTL up to the end (or all sent) is settled
  for (const auto& [t, o] : discovery_)
    if (!o && (!end || t < *end)) before = false;
  if (end && before) {
    finishDiscovery(*end, reached);
    return;
  }
  if (!end && before) {
    if (nextDiscoveryTtl_ <= config_.maxHops) {
      sendDiscoveryBatch(Clock::now());
      return;
    }
    // Nobody at the end: the path is as long as its last answer.
    int last = 1;
    for (const auto& [t, o] : discovery_)
      if (o && o->answered) last = t;
    finishDiscovery(last, false);
  }
}

std::optional<int> PathProber::discoveryEnd(bool& reached) const {
  // The path ends at the nearest TTL the target answered, or a router
  // refused to go on (unreachable); it is known once every TTL before it
  // has its outcome.
  for (const auto& [t, o] : discovery_) {
    if (!o || !o->answered || o->status == platform::icmp::IP_TTL_EXPIRED_TRANSIT) continue;
    reached = o->from.sameHost(config_.target);
    return t;
  }
  return std::nullopt;
}

void PathProber::finishDiscovery(int distance, bool reached) {
  // Probes beyond the end (or late ones) are of no more use.
  cancelAll();
  discovering_ = false;
  nextBatchAt_.reset();
  ++discoveries_;
  roundsSinceDiscovery_ = 0;
  targetReached_ = reached;
  std::vector<Hop> found;
  for (int ttl = 1; ttl <= distance; ++ttl) {
    std::optional<std::string> responder;
    const auto& o = discovery_[ttl];
    if (o && o->answered) responder = o->from.text();
    // A hop that stayed where it was keeps its figures.
    const std::size_t index = static_cast<std::size_t>(ttl - 1);
    if (index < hops_.size() && hops_[index].responder == responder) {
      found.push_back(std::move(hops_[index]));
      found.back().otherResponderRounds = 0;
    } else {
      found.push_back(Hop{insight::path::HopWindow(config_.windowRounds), responder, 0});
    }
  }
  hops_ = std::move(found);
  discovery_.clear();
  scheduleRound(Clock::now());
}

void PathProber::scheduleRound(Clock::time_point start) {
  const std::uint64_t round = nextRound_++;
  const auto count = static_cast<int>(hops_.size());
  rounds_[round].waiting = hops_.size();
  // Spread over the period, nearest hop first, so the round is one gentle
  // stream rather than a burst.
  const auto step = std::max<Clock::duration>(config_.period / std::max(count, 1), config_.minimumSpacing);
  for (int i = 0; i < count; ++i) pending_.push_back({start + step * i, i + 1, round});
  std::stable_sort(pending_.begin(), pending_.end(), [](const PendingSend& a, const PendingSend& b) { return a.at < b.at; });
  nextRoundAt_ = start + std::max<Clock::duration>(config_.period, step * count);
}

std::optional<PathProber::Clock::time_point> PathProber::nextWake() const {
  std::optional<Clock::time_point> soonest = nextBatchAt_;
  const auto consider = [&](const std::optional<Clock::time_point>& at) {
    if (at && (!soonest || *at < *soonest)) soonest = at;
  };
  if (!pending_.empty()) consider(pending_.front().at);
  consider(nextRoundAt_);
  return soonest;
}

void PathProber::onTimer(Clock::time_point now) {
  if (rediscoverWanted_) {
    discover(now);
    return;
  }
  if (discovering_) {
    // Once the end is known only the hops before it are waited for.
    bool reached = false;
    if (nextBatchAt_ && *nextBatchAt_ <= now) {
      if (discoveryEnd(reached))
        nextBatchAt_.reset();
      else
        sendDiscoveryBatch(now);
    }
    return;
  }
  while (!pending_.empty() && pending_.front().at <= now) {
    const PendingSend send = pending_.front();
    pending_.erase(pending_.begin());
    sendHopProbe(send.ttl, send.round);
    if (discovering_ || rediscoverWanted_) return;
  }
  if (nextRoundAt_ && *nextRoundAt_ <= now) {
    if (!targetReached_ && roundsSinceDiscovery_ >= kRetryUnreachedRounds) {
      discover(now);
      return;
    }
    scheduleRound(*nextRoundAt_);
    onTimer(now);
  }
}

void PathProber::sendHopProbe(int ttl, std::uint64_t round) {
  submit(ttl, [this, ttl, round](const ProbeAnswer& answer) { hopAnswered(ttl, round, answer); });
}

void PathProber::hopAnswered(int ttl, std::uint64_t round, const ProbeAnswer& answer) {
  if (static_cast<std::size_t>(ttl) > hops_.size()) return;
  // Turned away before it left (the helper's rate, no resources): the
  // network said nothing, so nothing is counted for the hop.
  if (answer.answered && answer.status == platform::icmp::IP_NO_RESOURCES) {
    roundProbeDone(round);
    return;
  }
  Hop& hop = hops_[static_cast<std::size_t>(ttl - 1)];
  const bool last = static_cast<std::size_t>(ttl) == hops_.size();
  bool received = false;
  std::optional<std::string> responder;
  if (answer.answered) responder = answer.from.text();
  if (last && targetReached_) {
    received = fromTarget(answer);
    // The target now lies further away: its probe ran out on the way.
    if (timeExceeded(answer)) rediscoverWanted_ = true;
  } else {
    received = timeExceeded(answer);
    // The target answered before the TTL ran out: it came nearer.
    if (fromTarget(answer)) rediscoverWanted_ = true;
  }
  if (received && responder != hop.responder) {
    if (++hop.otherResponderRounds >= kResponderChangeRounds) rediscoverWanted_ = true;
  } else if (received) {
    hop.otherResponderRounds = 0;
  }
  hop.window.add(insight::sampleNow(received, received ? milliseconds(answer.roundTrip) : 0),
                 received ? responder : std::nullopt);
  if (const auto open = rounds_.find(round); open != rounds_.end())
    open->second.probes.push_back({ttl, received ? responder : std::nullopt,
                                   received ? std::optional(answer.roundTrip) : std::nullopt});
  roundProbeDone(round);
  if (rediscoverWanted_) {
    // Out of the engine's completion; the next wake starts it.
    pending_.clear();
    nextRoundAt_ = Clock::now();
  }
}

void PathProber::roundProbeDone(std::uint64_t round) {
  const auto found = rounds_.find(round);
  if (found == rounds_.end()) return;
  if (--found->second.waiting > 0) return;
  lastRound_ = std::move(found->second.probes);
  std::sort(lastRound_.begin(), lastRound_.end(), [](const HopProbe& a, const HopProbe& b) { return a.hop < b.hop; });
  rounds_.erase(found);
  ++roundsDone_;
  ++roundsSinceDiscovery_;
  // What is held is which hops are named and for what; the figures in a
  // reading move with every round (one more probe lost shifts the loss
  // added), and holding them too would keep any new verdict from ever
  // holding for the rounds asked.
  const insight::path::PathReading drawn = insight::path::readPath(summaries(), config_.thresholds);
  insight::path::PathReading named = drawn;
  named.lagAddedMs = 0;
  named.lossAddedPercent = 0;
  if (hold_.update(named) == named) verdict_ = drawn;
  if (roundDone_) roundDone_();
}

std::vector<insight::path::HopFigures> PathProber::figures() const {
  std::vector<insight::path::HopFigures> out;
  for (const Hop& hop : hops_) out.push_back(hop.window.figures());
  return out;
}

std::vector<insight::path::HopSummary> PathProber::summaries() const {
  std::vector<insight::path::HopSummary> out;
  for (const Hop& hop : hops_) out.push_back(hop.window.summary());
  return out;
}

}  // namespace path
