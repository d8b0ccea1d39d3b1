// Keeps a path under watch: finds its hops (TTL 1, 2, ... until the target
// answers, at most 30), then sends one round over all hops per period,
// spread over the period, so no hop is asked more often than the target
// itself. Each hop's answers go into its window of figures, and the reading
// of the whole path into a verdict that holds for a few rounds before it
// changes. The path is found again when it changes: another router answers
// at a hop twice in a row, or the target answers nearer or no longer at its
// distance.
//
// The host's loop drives it beside the engine: wait until the earlier of
// nextWake() and the engine's own deadline, then onTimer().
#pragma once

#include "insight/path/HopWindow.h"
#include "insight/path/PathReading.h"
#include "insight/path/VerdictHold.h"
#include "platform/icmp/ProbeEngine.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <vector>

namespace path {

struct PathProberConfig {
  platform::icmp::IpAddress target;
  // TtlLimitedEcho, or Udp where no ICMP socket may be had.
  platform::icmp::ProbeKind kind = platform::icmp::ProbeKind::TtlLimitedEcho;
  std::chrono::milliseconds period{1000};
  std::chrono::milliseconds timeout{2000};
  int maxHops = 30;
  std::size_t windowRounds = 100;  // the rounds each hop's figures cover
  std::size_t dataSize = 36;       // a 64-byte IPv4 echo, as mtr sends
  int verdictRounds = 3;           // rounds a new verdict must hold before it is shown
  // The least time between two probes of a round; a round over many hops
  // then takes longer than the period. The raw-socket helper refuses a
  // caller faster than it allows, and refused probes tell nothing.
  std::chrono::milliseconds minimumSpacing{0};
  insight::path::PathThresholds thresholds;
};

class PathProber {
 public:
  using Clock = std::chrono::steady_clock;

  PathProber(platform::icmp::ProbeEngine& engine, PathProberConfig config);
  ~PathProber();
  PathProber(const PathProber&) = delete;
  PathProber& operator=(const PathProber&) = delete;

  // Begins finding the path now.
  void start(Clock::time_point now = Clock::now());
  std::optional<Clock::time_point> nextWake() const;
  void onTimer(Clock::time_point now = Clock::now());

  // Called when every probe of a round has its outcome.
  void setRoundDone(std::function<void()> done) { roundDone_ = std::move(done); }

  bool discovered() const { return !hops_.empty(); }
  // How often the path was found, the first time included.
  std::size_t discoveries() const { return discoveries_; }
  std::size_t roundsDone() const { return roundsDone_; }
  // Whether the last hop is the target itself.
  bool targetReached() const { return targetReached_; }

  // A hop's probe in one round: who answered and how fast; none for both
  // when it was lost.
  struct HopProbe {
    int hop = 0;  // from 1
    std::optional<std::string> responder;
    std::optional<std::chrono::microseconds> roundTrip;
  };
  // The probes of the round just done, nearest hop first (a probe turned
  // away before it left is not among them); for the round-done callback.
  const std::vector<HopProbe>& lastRound() const { return lastRound_; }

  std::vector<insight::path::HopFigures> figures() const;
  std::vector<insight::path::HopSummary> summaries() const;
  // The verdict as shown: the reading of the last rounds, held.
  const insight::path::PathReading& verdict() const { return verdict_; }
  std::vector<std::string> verdictText() const { return insight::path::describePath(verdict_, summaries()); }

 private:
  struct Outcome {
    bool answered = false;
    std::uint32_t status = 0;
    platform::icmp::IpAddress from;
    std::chrono::microseconds roundTrip{0};
  };
  struct Hop {
    insight::path::HopWindow window;
    std::optional<std::string> responder;  // who answered when the path was found
    int otherResponderRounds = 0;          // rounds in a row another one answered
  };
  struct Round {
    std::size_t waiting = 0;
    std::vector<HopProbe> probes;
  };
  struct PendingSend {
    Clock::time_point at;
    int ttl;
    std::uint64_t round;
  };

  void discover(Clock::time_point now);
  void sendDiscoveryBatch(Clock::time_point now);
  void discoveryAnswered(int ttl, const platform::icmp::ProbeAnswer& answer);
  // The TTL the path ends at, as far as the answers so far tell.
  std::optional<int> discoveryEnd(bool& reached) const;
  void finishDiscovery(int distance, bool reached);
  void scheduleRound(Clock::time_point start);
  void sendHopProbe(int ttl, std::uint64_t round);
  void hopAnswered(int ttl, std::uint64_t round, const platform::icmp::ProbeAnswer& answer);
  void roundProbeDone(std::uint64_t round);
  platform::icmp::ProbeEngine::ProbeId submit(int ttl, platform::icmp::ProbeEngine::Completion done);
  bool fromTarget(const platform::icmp::ProbeAnswer& answer) const;
  void cancelAll();

  platform::icmp::ProbeEngine& engine_;
  PathProberConfig config_;
  std::function<void()> roundDone_;

  // Finding the path.
  bool discovering_ = false;
  bool rediscoverWanted_ = false;
  int nextDiscoveryTtl_ = 1;
  std::optional<Clock::time_point> nextBatchAt_;
  std::map<int, std::optional<Outcome>> discovery_;  // by TTL; none: still out
  std::size_t discoveries_ = 0;

  // Watching it.
  std::vector<Hop> hops_;
  bool targetReached_ = false;
  std::optional<Clock::time_point> nextRoundAt_;
  std::vector<PendingSend> pending_;  // in time order
  std::map<std::uint64_t, Round> rounds_;
  std::uint64_t nextRound_ = 0;
  std::size_t roundsDone_ = 0;
  std::vector<HopProbe> lastRound_;
  std::size_t roundsSinceDiscovery_ = 0;
  std::set<platform::icmp::ProbeEngine::ProbeId> inFlight_;

  insight::path::VerdictHold<insight::path::PathReading> hold_;
  insight::path::PathReading verdict_;
};

}  // namespace path
