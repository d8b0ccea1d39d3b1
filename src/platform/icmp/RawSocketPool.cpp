/*
 * Lends raw ICMP sockets to callers one at a time and keeps every socket it ever gets for the
 * pool's lifetime. A borrow takes the mutex, reuses an idle socket of the wanted family if one
 * exists, and otherwise calls acquire. acquire first tries socket() directly and then falls back
 * to spawning the helper. The helper's descriptors arrive over a socket pair, are checked against
 * handover::parse and getsockopt, and are all added to held_. A lease's destructor or move only
 * clears the lent flag, so descriptors are never closed while the pool lives.
 */
#include "platform/icmp/RawSocketPool.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

namespace platform::icmp {
namespace {

using Clock = std::chrono::steady_clock;

// After a failed acquire for one family, borrows of that family within 30 s return the stored
// errno without trying again.
constexpr auto kRetryAfterFailure = std::chrono::seconds(30);
// The helper opens two sockets and exits; anything slower is broken.
constexpr int kHelperAnswerMs = 5000;
// Where the answer end appears in the helper.
constexpr int kHelperSocketFd = 3;

// readlink writes no terminating NUL, so only the returned length is used. A failure gives an
// empty path, which leaves the pool without a helper.
std::string runningProgram() {
  std::array<char, PATH_MAX> path{};
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  return length > 0 ? std::string(path.data(), static_cast<std::size_t>(length)) : std::string();
}

// Whether fd really is what the helper says it is, whoever sent it.
bool isRawIcmpSocket(int fd, handover::Family family) {
  // All three of domain, type and protocol must match the family, so a socket with the right
  // domain but the wrong protocol is refused.
  int domain = 0, type = 0, protocol = 0;
  socklen_t length = sizeof(int);
  if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0) return false;
  length = sizeof(int);
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) return false;
  length = sizeof(int);
  if (::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length) != 0) return false;
  if (type != SOCK_RAW) return false;
  return family == handover::Family::Inet ? domain == AF_INET && protocol == IPPROTO_ICMP
                                          : domain == AF_INET6 && protocol == IPPROTO_ICMPV6;
}

void setNonBlocking(int fd) {
  // The echo loop polls; a blocking read would stall the window.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Waits until waitpid succeeds or fails for a reason other than EINTR, so the child is not left
// unreaped.
void reap(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

// The lease this object already holds is returned before it takes over the other's.
RawSocketLease& RawSocketLease::operator=(RawSocketLease&& other) noexcept {
  if (this != &other) {
    giveBack();
    pool_ = std::exchange(other.pool_, nullptr);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void RawSocketLease::giveBack() {
  if (pool_ && fd_ >= 0) pool_->giveBack(fd_);
  pool_ = nullptr;
  fd_ = -1;
}

RawSocketPool& RawSocketPool::shared() {
  static RawSocketPool pool(helperBeside(runningProgram()));
  return pool;
}

// For example, "/usr/bin/velmora" gives "/usr/bin/../libexec/velmora/velmora-icmp-helper". A path
// with no slash gives an empty string.
std::string RawSocketPool::helperBeside(const std::string& programPath) {
  const auto slash = programPath.rfind('/');
  if (slash == std::string::npos) return {};
  return programPath.substr(0, slash) + "/../libexec/velmora/velmora-icmp-helper";
}

RawSocketLease RawSocketPool::borrowInet(int& error) { return borrow(handover::Family::Inet, error); }

RawSocketLease RawSocketPool::borrowInet6(int& error) { return borrow(handover::Family::Inet6, error); }

// The mutex stays held through acquire, including a helper wait of up to five seconds, so other
// borrowers block until it finishes.
RawSocketLease RawSocketPool::borrow(handover::Family family, int& error) {
  std::lock_guard lock(mutex_);
  for (Held& held : held_) {
    if (held.lent || held.family != family) continue;
    held.lent = true;
    return RawSocketLease(this, held.fd.get());
  }
  const int fd = acquire(family, error);
  if (fd < 0) return {};
  // A helper handover can add sockets of both families; only the descriptor returned for this
  // family is marked lent, and the rest stay idle for later borrows.
  for (Held& held : held_)
    if (held.fd.get() == fd) held.lent = true;
  return RawSocketLease(this, fd);
}

void RawSocketPool::giveBack(int fd) {
  std::lock_guard lock(mutex_);
  for (Held& held : held_)
    if (held.fd.get() == fd) held.lent = false;
}

int RawSocketPool::acquire(handover::Family family, int& error) {
  // Index 0 is IPv4 and index 1 is IPv6. An error of 0 means there is no recent failure.
  Failure& failure = failures_[family == handover::Family::Inet ? 0 : 1];
  if (failure.error != 0 && Clock::now() - failure.at < kRetryAfterFailure) {
    error = failure.error;
    return -1;
  }
  // A process that may open raw sockets itself (root, say) needs no helper.
  const int direct = family == handover::Family::Inet
                         ? ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP)
                         : ::socket(AF_INET6, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMPV6);
  if (direct >= 0) {
    held_.push_back({files::UniqueFd(direct), family, false});
    failure.error = 0;
    return direct;
  }
  // The direct attempt's errno is kept here; the helper only overwrites helperError.
  error = errno;
  int helperError = 0;
  const int fd = acquireFromHelper(family, helperError);
  if (fd >= 0) {
    failure.error = 0;
    return fd;
  }
  // The direct attempt's refusal says more to the user than the helper's
  // silence (EPERM rather than "no such file").
  failure.error = error;
  failure.at = Clock::now();
  return -1;
}

int RawSocketPool::acquireFromHelper(handover::Family family, int& error) {
  if (helperPath_.empty() || ::access(helperPath_.c_str(), X_OK) != 0) {
    error = errno ? errno : ENOENT;
    return -1;
  }
  int ends[2];
  // Datagram boundaries keep the text and its descriptors together.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    error = errno;
    return -1;
  }
  // Both ends are closed on every return path through their UniqueFd owners.
  files::UniqueFd ours(ends[0]);
  files::UniqueFd theirs(ends[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The helper finds its end at descriptor 3, the value passed after --socket-fd.
  posix_spawn_file_actions_adddup2(&actions, theirs.get(), kHelperSocketFd);
  const std::string fdText = std::to_string(kHelperSocketFd);
  // Both families are always requested, so one spawn can fill the pool for either.
  const char* argv[] = {"velmora-icmp-helper", "--socket-fd", fdText.c_str(), "--family", "inet",
                        "--family", "inet6", nullptr};
  // The helper gets no environment: nothing of the user's reaches it that way.
  char* const noEnvironment[] = {nullptr};
  pid_t child = -1;
  const int spawned = ::posix_spawn(&child, helperPath_.c_str(), &actions, nullptr,
                                    const_cast<char* const*>(argv), noEnvironment);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the helper's end is closed so that the helper exiting without an answer
  // ends the poll with a hangup instead of waiting out the timeout.
  theirs.reset();
  if (spawned != 0) {
    error = spawned;
    return -1;
  }

  int wanted = -1;
  pollfd watched{ours.get(), POLLIN, 0};
  int ready = 0;
  do {
    // The full timeout restarts after each EINTR.
    ready = ::poll(&watched, 1, kHelperAnswerMs);
  } while (ready < 0 && errno == EINTR);
  if (ready > 0) {
    // The text buffer is one byte longer than a valid message, and the control buffer holds one
    // descriptor more than kMaxSockets. An oversized message or a surplus descriptor therefore
    // reaches parse, which rejects it.
    std::array<std::uint8_t, handover::kMaxMessageSize + 1> text{};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * (handover::kMaxSockets + 1))> control{};
    iovec part{text.data(), text.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    // MSG_CMSG_CLOEXEC keeps received descriptors out of programs spawned later. MSG_DONTWAIT
    // means a hangup without data returns at once.
    const ssize_t received = ::recvmsg(ours.get(), &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    std::vector<files::UniqueFd> fds;
    if (received > 0) {
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
          int fd = -1;
          std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
          fds.emplace_back(fd);  // owned at once, so every received one is closed unless kept
        }
      }
    }
    // When the text or the control data was truncated, the message is discarded; the received
    // descriptors close when fds goes out of scope.
    const bool whole = received > 0 && !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
    const auto families =
        whole ? handover::parse(std::span<const std::uint8_t>(text.data(), static_cast<std::size_t>(received)),
                                fds.size())
              : std::nullopt;
    if (families) {
      for (std::size_t i = 0; i < fds.size(); ++i) {
        // A descriptor that fails the check closes with fds, while the others are still kept.
        if (!isRawIcmpSocket(fds[i].get(), (*families)[i])) continue;
        setNonBlocking(fds[i].get());
        if ((*families)[i] == family && wanted < 0) wanted = fds[i].get();
        held_.push_back({std::move(fds[i]), (*families)[i], false});
      }
    }
  }
  // On a timeout or a poll error the helper is killed first, so reap cannot block on a stuck
  // child.
  if (ready <= 0) ::kill(child, SIGKILL);
  reap(child);
  // Without a usable socket of the requested family, the result is always EPERM, whatever went
  // wrong.
  if (wanted < 0) error = EPERM;
  return wanted;
}

}  // namespace platform::icmp
