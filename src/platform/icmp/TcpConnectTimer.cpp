/*
 * Starts a non-blocking IPv4 TCP connect, then waits on it with ppoll in slices no longer than
 * kServeSlice, calling serveEvents between slices, until the socket turns writable, the deadline
 * passes or the caller's abandoned flag is set. The connect's final error, read through SO_ERROR,
 * goes through statusForConnectResult, and finished turns it into a ConnectOutcome. A timeout and
 * an abandonment both return the default outcome, whose answered is false.
 */
#include "platform/icmp/TcpConnectTimer.h"

#include "platform/files/UniqueFd.h"
#include "platform/icmp/IcmpErrorMapping.h"
#include "platform/icmp/IpStatus.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace platform::icmp {
namespace {

using Clock = std::chrono::steady_clock;

// The same slice the ICMP wait gives the event loop.
constexpr auto kServeSlice = std::chrono::milliseconds(10);

// Truncates to whole milliseconds: a connect answered after 12.9 ms reports 12.
std::uint32_t elapsedMs(Clock::time_point since) {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// A refused port maps to IP_SUCCESS too, so it gets a round trip like a SYN-ACK; any other status
// leaves roundTripMs at 0.
ConnectOutcome finished(int error, Clock::time_point sentAt) {
  ConnectOutcome outcome;
  const std::optional<std::uint32_t> status = statusForConnectResult(error);
  if (!status) return outcome;
  outcome.answered = true;
  outcome.status = *status;
  if (*status == IP_SUCCESS) outcome.roundTripMs = elapsedMs(sentAt);
  return outcome;
}

}  // namespace

std::optional<std::uint32_t> statusForConnectResult(int error) {
  switch (error) {
    case 0:             // SYN-ACK: the port listens
    case ECONNREFUSED:  // RST: the host is there, the port closed
      return IP_SUCCESS;
    case ETIMEDOUT:     // the kernel's own retries ran out
      return std::nullopt;
    default:
      return statusForErrno(error);
  }
}

ConnectOutcome timeConnect(std::uint32_t destination, std::uint16_t port, std::uint8_t ttl,
                           std::uint32_t timeoutMs, const std::function<void()>& serveEvents,
                           const bool* abandoned) {
  // Failing to get a socket counts as an answer with the errno's status, not as silence.
  files::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
  if (!fd.valid()) {
    ConnectOutcome outcome;
    outcome.answered = true;
    outcome.status = statusForErrno(errno);
    return outcome;
  }
  // The setsockopt result is not checked, so a TTL the kernel refuses leaves its default in place.
  if (ttl != 0) {
    const int value = ttl;
    ::setsockopt(fd.get(), SOL_IP, IP_TTL, &value, sizeof value);
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  // The destination is already in network byte order, so it is stored without conversion.
  to.sin_addr.s_addr = destination;

  // Taken before connect, so the round trip includes the connect call itself.
  const auto sentAt = Clock::now();
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return finished(0, sentAt);
  if (errno != EINPROGRESS) return finished(errno, sentAt);

  const auto deadline = sentAt + std::chrono::milliseconds(timeoutMs);
  auto nextServe = sentAt + kServeSlice;
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) return {};
    // The abandoned flag is checked right after serving, so an abandonment made from the caller's
    // events ends the wait before another poll.
    if (now >= nextServe) {
      if (serveEvents) serveEvents();
      if (abandoned && *abandoned) return {};
      // Measured from when serveEvents returns, so a slow serveEvents still gets a full slice of
      // waiting before it runs again.
      nextServe = Clock::now() + kServeSlice;
      continue;
    }
    // Waits only until the nearer of the deadline and the next serve: with 7 ms left before the
    // deadline and 3 ms before serving, the timespec is {0, 3000000}.
    const auto waitNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::min(deadline, nextServe) - now).count();
    timespec slice{static_cast<time_t>(waitNs / 1000000000), static_cast<long>(waitNs % 1000000000)};
    pollfd watched{fd.get(), POLLOUT, 0};
    const int ready = ::ppoll(&watched, 1, &slice, nullptr);
    // EINTR just loops, recomputing the wait.
    if (ready < 0 && errno != EINTR) return finished(errno, sentAt);
    // Writable means the connect has ended, one way or the other; SO_ERROR tells which, and if
    // that read fails, its own errno stands in its place.
    if (ready > 0) {
      int error = 0;
      socklen_t length = sizeof error;
      if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      return finished(error, sentAt);
    }
  }
}

}  // namespace platform::icmp
