/*
 * Keeps one TargetProbe per further target and fires them from one single-shot timer at their due
 * times. setTargets rebuilds the list, spread places each due time within the first target's
 * period, turn sends the due probes and moves each on by a period, and arm restarts the timer for
 * the earliest due time. The first target's period is read again on every turn, and the shared
 * driver is refreshed once after each turn that sent anything.
 */
#include "ping/TargetCycles.h"

#include <algorithm>

namespace ping {

namespace {

// While the first target's timer is stopped, how often to look whether it
// runs again.
constexpr std::chrono::seconds kStoppedLook{1};

}  // namespace

TargetCycles::TargetCycles(platform::icmp::NetworkApi& network, platform::icmp::ProbeEngine& engine,
                           std::function<FirstTarget()> firstTarget, std::function<EchoParameters()> parameters,
                           Finished finished)
    : network_(network),
      engine_(engine),
      firstTarget_(std::move(firstTarget)),
      parameters_(std::move(parameters)),
      finished_(std::move(finished)),
      driver_(ProbeEngineDriver::of(engine)) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] { turn(); });
}

void TargetCycles::setTargets(const std::vector<WatchedTarget>& targets) {
  std::vector<Entry> next;
  next.reserve(targets.size());
  for (const WatchedTarget& target : targets) {
    // Moved-from entries have no probe, so a target listed twice matches the kept entry only once
    // and the second copy gets its own probe.
    const auto same = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
      return e.probe && e.target.target == target.target && e.target.method == target.method;
    });
    if (same != entries_.end()) {
      same->target.label = target.label;
      next.push_back(std::move(*same));
      continue;
    }
    Entry entry;
    entry.target = target;
    entry.probe = std::make_unique<TargetProbe>(network_, engine_, target.target, target.method,
                                                [this, target = target.target, method = target.method](
                                                    const TargetProbe::Result& result) {
                                                  // The entry's own target, label included, as it is now.
                                                  for (const Entry& e : entries_)
                                                    if (e.target.target == target && e.target.method == method) {
                                                      // The lookup by target and method at call time gives
                                                      // the label as it is now; with duplicates the first
                                                      // such entry is the one reported.
                                                      if (finished_) finished_(e.target, result);
                                                      return;
                                                    }
                                                });
    next.push_back(std::move(entry));
  }
  // Entries not carried over are destroyed here, and their probes' destructors cancel whatever
  // they still wait for.
  entries_ = std::move(next);
  spread(Clock::now());
  arm(Clock::now());
}

std::vector<WatchedTarget> TargetCycles::targets() const {
  std::vector<WatchedTarget> out;
  for (const Entry& e : entries_) out.push_back(e.target);
  return out;
}

std::vector<TargetCycles::Clock::time_point> TargetCycles::departures() const {
  std::vector<Clock::time_point> out;
  for (const Entry& e : entries_) out.push_back(e.due);
  return out;
}

void TargetCycles::spread(Clock::time_point now) {
  const FirstTarget first = firstTarget_ ? firstTarget_() : FirstTarget{};
  period_ = first.period;
  if (period_.count() <= 0 || entries_.empty()) return;
  // The first target's last tick; without one known, now stands for it.
  const Clock::time_point tick = first.untilNextTick.count() >= 0 ? now + first.untilNextTick - period_ : now;
  const auto targetCount = static_cast<std::int64_t>(entries_.size()) + 1;
  const auto period = std::chrono::duration_cast<Clock::duration>(period_);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // With three further targets the count is four, so they fall 250, 500 and 750 ms after the
    // tick; a place already past moves on a whole period.
    Clock::time_point due = tick + period * static_cast<std::int64_t>(i + 1) / targetCount;
    while (due < now) due += period;
    entries_[i].due = due;
  }
}

void TargetCycles::turn() {
  const Clock::time_point now = Clock::now();
  const FirstTarget first = firstTarget_ ? firstTarget_() : FirstTarget{};
  // A new period (or a timer started again) takes new places.
  if (first.period != period_) spread(now);
  if (period_.count() > 0) {
    const EchoParameters parameters = parameters_ ? parameters_() : EchoParameters{};
    const auto period = std::chrono::duration_cast<Clock::duration>(period_);
    bool sent = false;
    for (Entry& e : entries_) {
      if (e.due > now) continue;
      e.probe->send(parameters);
      sent = true;
      // A period after it was due, not after it left; a loop that fell a
      // whole period behind starts afresh from now.
      e.due += period;
      // Example: period 1 s, due at 10.0 s and now 12.5 s; 11.0 s is still past, so the next
      // departure becomes 13.5 s.
      if (e.due <= now) e.due = now + period;
    }
    // One refresh covers every probe sent on this turn, so the driver picks up their new
    // descriptors and deadlines.
    if (sent) driver_->refresh();
  }
  arm(now);
}

void TargetCycles::arm(Clock::time_point now) {
  if (entries_.empty()) {
    timer_.stop();
    return;
  }
  if (period_.count() <= 0) {
    // A stopped first timer is still looked at each second, so the further targets start again
    // without another setTargets call.
    timer_.start(std::chrono::duration_cast<std::chrono::milliseconds>(kStoppedLook));
    return;
  }
  Clock::time_point next = entries_.front().due;
  for (const Entry& e : entries_) next = std::min(next, e.due);
  // Rounded up so the timer never fires before the earliest due time; a time already past gives
  // zero and an immediate turn.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now);
  timer_.start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
}

}  // namespace ping
