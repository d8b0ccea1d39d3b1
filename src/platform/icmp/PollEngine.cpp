/*
 * Runs one wait-and-dispatch round for a ProbeEngine: the wait ends at the caller's limit or the
 * engine's next deadline, ready descriptors go to onReady, then onDeadline ends whatever fell due.
 */
#include "platform/icmp/PollEngine.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace platform::icmp {

void pollEngine(ProbeEngine& engine, ProbeEngine::Clock::time_point until) {
  using Clock = ProbeEngine::Clock;
  const auto deadline = engine.nextDeadline();
  const auto stopAt = deadline ? std::min(until, *deadline) : until;
  std::vector<pollfd> watched = engine.fds();
  // A stop time already past clamps to zero, so ppoll returns at once; 1.5 s left becomes {1,
  // 500000000}.
  const auto waitNs = std::max<std::int64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(stopAt - Clock::now()).count(), 0);
  const timespec slice{static_cast<time_t>(waitNs / 1'000'000'000), static_cast<long>(waitNs % 1'000'000'000)};
  const int ready = ::ppoll(watched.data(), watched.size(), &slice, nullptr);
  // Answers first: one that came in time is not turned into a timeout.
  if (ready > 0)
    for (const pollfd& entry : watched)
      if (entry.revents != 0) engine.onReady(entry.fd);
  engine.onDeadline(Clock::now());
}

}  // namespace platform::icmp
