#include "platform/icmp/EchoSocket.h"

#include "platform/icmp/EchoRandom.h"
#include "platform/icmp/IcmpErrorMapping.h"
#include "platform/icmp/IpStatus.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

namespace platform::icmp {
namespace {

using Clock = std::chrono::steady_clock;

// While nothing has arrived the wait hands control to the event loop this
// often, so windows repaint and the tray answers during a long timeout.
constexpr auto kServeSlice = std::chrono::milliseconds(10);

// Large enough for any IPv4 datagram.
constexpr std::size_t kReceiveBufferSize = 65536;

// Sequence numbers run on from a random start, shared by every socket of the
// process (the target's echoes and the gateway's run on two threads).
std::uint16_t nextSequence() {
  static std::atomic<std::uint16_t> sequence = random16();
  return static_cast<std::uint16_t>(sequence.fetch_add(1) + 1);
}

// What an echo with TTL (or hop limit) 0 gets: the system's default, which
// the helper cannot be asked for by that number.
std::uint8_t systemDefaultHops(bool inet6) {
  std::FILE* file = std::fopen(inet6 ? "/proc/sys/net/ipv6/conf/default/hop_limit"
                                     : "/proc/sys/net/ipv4/ip_default_ttl",
                               "re");
  int value = 0;
  if (file) {
    if (std::fscanf(file, "%d", &value) != 1) value = 0;
    std::fclose(file);
  }
  return value >= 1 && value <= 255 ? static_cast<std::uint8_t>(value) : 64;
}

// The helper sends the nonce and then one byte repeated; that is the data of
// every caller here (blanks, or zeros), and data of another shape is refused
// rather than sent altered. The fill byte, or none.
std::optional<std::uint8_t> fillOf(std::span<const std::uint8_t> data) {
  if (data.size() <= broker::kNonceSize) return std::uint8_t{0};
  const auto tail = data.subspan(broker::kNonceSize);
  if (!std::all_of(tail.begin(), tail.end(), [&](std::uint8_t b) { return b == tail.front(); }))
    return std::nullopt;
  return tail.front();
}

// A datagram socket's identifier is the "port" it is bound to; one the
// kernel picks runs on from the last, so we pick it ourselves at random and
// let the kernel choose only when a few random ones are taken.
bool bindDatagram(int fd, sockaddr_in& bound) {
  constexpr int kRandomTries = 4;
  for (int attempt = 0; attempt <= kRandomTries; ++attempt) {
    sockaddr_in wanted{};
    wanted.sin_family = AF_INET;
    if (attempt < kRandomTries) {
      wanted.sin_port = htons(random16());
      if (wanted.sin_port == 0) continue;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&wanted), sizeof wanted) == 0) {
      socklen_t length = sizeof bound;
      return ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0;
    }
    if (errno != EADDRINUSE) return false;
  }
  return false;
}

// The same for an ICMPv6 ping socket, whose identifier is its port as well.
bool bindDatagram6(int fd, sockaddr_in6& bound) {
  constexpr int kRandomTries = 4;
  for (int attempt = 0; attempt <= kRandomTries; ++attempt) {
    sockaddr_in6 wanted{};
    wanted.sin6_family = AF_INET6;
    if (attempt < kRandomTries) {
      wanted.sin6_port = htons(random16());
      if (wanted.sin6_port == 0) continue;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&wanted), sizeof wanted) == 0) {
      socklen_t length = sizeof bound;
      return ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0;
    }
    if (errno != EADDRINUSE) return false;
  }
  return false;
}

Ipv6Address addressOf(const sockaddr_in6& socketAddress) {
  Ipv6Address address{};
  std::memcpy(address.data(), &socketAddress.sin6_addr, address.size());
  return address;
}

int openSocket(int type) {
  return ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
}

std::uint32_t elapsedMs(Clock::time_point since) {
  // Whole milliseconds, the fraction dropped.
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

}  // namespace

EchoSocket EchoSocket::open(SocketPreference preference, IcmpBrokerClient* broker) {
  EchoSocket result;
  if (preference != SocketPreference::RawOnly) {
    UniqueFd fd(openSocket(SOCK_DGRAM));
    if (fd.valid()) {
      sockaddr_in bound{};
      const int on = 1;
      if (bindDatagram(fd.get(), bound) &&
          ::setsockopt(fd.get(), SOL_IP, IP_RECVERR, &on, sizeof on) == 0) {
        ::setsockopt(fd.get(), SOL_IP, IP_RECVTTL, &on, sizeof on);
        result.fd_ = std::move(fd);
        result.kind_ = SocketKind::Datagram;
        result.identifier_ = ntohs(bound.sin_port);
        return result;
      }
      result.datagramError_ = errno;
    } else {
      result.datagramError_ = errno;
    }
  }
  if (preference != SocketPreference::DatagramOnly) {
    int error = EPERM;
    if (broker && broker->ready(broker::Family::Inet, error)) {
      result.broker_ = broker;
      result.kind_ = SocketKind::Raw;
      return result;
    }
    result.rawError_ = error;
  }
  return result;
}

EchoSocket EchoSocket::openInet6(SocketPreference preference, IcmpBrokerClient* broker) {
  EchoSocket result;
  result.inet6_ = true;
  const int on = 1;
  if (preference != SocketPreference::RawOnly) {
    UniqueFd fd(::socket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMPV6));
    if (fd.valid()) {
      sockaddr_in6 bound{};
      if (bindDatagram6(fd.get(), bound) &&
          ::setsockopt(fd.get(), SOL_IPV6, IPV6_RECVERR, &on, sizeof on) == 0) {
        ::setsockopt(fd.get(), SOL_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on);
        result.fd_ = std::move(fd);
        result.kind_ = SocketKind::Datagram;
        result.identifier_ = ntohs(bound.sin6_port);
        return result;
      }
      result.datagramError_ = errno;
    } else {
      result.datagramError_ = errno;
    }
  }
  if (preference != SocketPreference::DatagramOnly) {
    int error = EPERM;
    if (broker && broker->ready(broker::Family::Inet6, error)) {
      result.broker_ = broker;
      result.kind_ = SocketKind::Raw;
      return result;
    }
    result.rawError_ = error;
  }
  return result;
}

EchoOutcome EchoSocket::echo(std::uint32_t destination, std::span<const std::uint8_t> data,
                             std::uint8_t ttl, std::uint32_t timeoutMs,
                             const std::function<void()>& serveEvents, const bool* abandoned) {
  EchoOutcome outcome;
  if (kind_ == SocketKind::None || inet6_) return outcome;
  if (kind_ == SocketKind::Raw) {
    std::array<std::uint8_t, 16> to{};
    std::memcpy(to.data(), &destination, 4);
    return echoThroughBroker(to, 0, data, ttl, timeoutMs, serveEvents, abandoned);
  }

  // 0 asks for the system's default, which -1 sets.
  const int ttlValue = ttl != 0 ? ttl : -1;
  ::setsockopt(fd(), SOL_IP, IP_TTL, &ttlValue, sizeof ttlValue);

  std::array<std::uint8_t, kEchoNonceSize> nonce;
  fillRandom(nonce);
  const std::vector<std::uint8_t> sentData = dataWithNonce(data, nonce);
  EchoRequestKey key;
  key.identifier = identifier_;
  key.sequence = nextSequence();
  key.destination = destination;
  key.data = sentData;
  const auto request = buildEchoRequest(key.identifier, key.sequence, sentData);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = destination;

  const auto sentAt = Clock::now();
  if (::sendto(fd(), request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to),
               sizeof to) < 0) {
    // Refused before it left (no route, message too long, ...): that is the
    // answer, from our own stack.
    outcome.answered = true;
    outcome.status = statusForErrno(errno);
    return outcome;
  }

  if (!awaitAnswer([&](Deadline stopAt) { return receivePending(key, outcome, stopAt); }, sentAt,
                   timeoutMs, serveEvents, abandoned))
    return outcome;  // nothing for us: no reply
  outcome.answered = true;
  outcome.roundTripMs = elapsedMs(sentAt);
  return outcome;
}

EchoOutcome EchoSocket::echo6(const SockaddrIn6& destination, std::span<const std::uint8_t> data,
                              std::uint8_t hopLimit, std::uint32_t timeoutMs,
                              const std::function<void()>& serveEvents, const bool* abandoned) {
  EchoOutcome outcome;
  if (kind_ == SocketKind::None || !inet6_) return outcome;
  if (kind_ == SocketKind::Raw)
    return echoThroughBroker(destination.sin6_addr, destination.sin6_scope_id, data, hopLimit, timeoutMs,
                             serveEvents, abandoned);

  // 0 asks for the system's default, which -1 sets.
  const int hops = hopLimit != 0 ? hopLimit : -1;
  ::setsockopt(fd(), SOL_IPV6, IPV6_UNICAST_HOPS, &hops, sizeof hops);

  std::array<std::uint8_t, kEchoNonceSize> nonce;
  fillRandom(nonce);
  const std::vector<std::uint8_t> sentData = dataWithNonce(data, nonce);
  Echo6RequestKey key;
  key.identifier = identifier_;
  key.sequence = nextSequence();
  key.destination = destination.sin6_addr;
  key.data = sentData;
  const auto request = buildEcho6Request(key.identifier, key.sequence, sentData);

  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  std::memcpy(&to.sin6_addr, destination.sin6_addr.data(), destination.sin6_addr.size());
  to.sin6_scope_id = destination.sin6_scope_id;

  const auto sentAt = Clock::now();
  if (::sendto(fd(), request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to),
               sizeof to) < 0) {
    outcome.answered = true;
    outcome.status = statusForErrno(errno);
    return outcome;
  }
  if (!awaitAnswer([&](Deadline stopAt) { return receivePending6(key, outcome, stopAt); }, sentAt,
                   timeoutMs, serveEvents, abandoned))
    return outcome;
  outcome.answered = true;
  outcome.roundTripMs = elapsedMs(sentAt);
  return outcome;
}

EchoOutcome EchoSocket::echoThroughBroker(const std::array<std::uint8_t, 16>& destination, std::uint32_t scopeId,
                                          std::span<const std::uint8_t> data, std::uint8_t ttl,
                                          std::uint32_t timeoutMs, const std::function<void()>& serveEvents,
                                          const bool* abandoned) {
  EchoOutcome outcome;
  outcome.answered = true;
  // More than one datagram holds: what a ping socket's send says.
  if (data.size() > broker::kMaxPayload) {
    outcome.status = IP_PACKET_TOO_BIG;
    return outcome;
  }
  const auto fill = fillOf(data);
  if (!fill) {
    outcome.status = IP_BAD_REQ;
    return outcome;
  }
  broker::ProbeRequest request;
  request.family = inet6_ ? broker::Family::Inet6 : broker::Family::Inet;
  request.ttl = ttl != 0 ? ttl : systemDefaultHops(inet6_);
  request.sequence = nextSequence();
  request.payloadSize = static_cast<std::uint16_t>(data.size());
  // The helper ends the wait no later than ours; 0 still gets one look.
  request.timeoutMs = std::clamp<std::uint32_t>(timeoutMs, 1, broker::kMaxTimeoutMs);
  request.destination = destination;
  request.scopeId = scopeId;
  request.fill = *fill;
  int error = 0;
  if (!broker_->submit(request, error)) {
    outcome.status = IP_GENERAL_FAILURE;
    return outcome;
  }
  std::optional<broker::ProbeAnswer> answer;
  const auto take = [&](Deadline) {
    answer = broker_->take(request.requestId);
    return answer.has_value();
  };
  if (!awaitAnswer(take, Clock::now(), timeoutMs, serveEvents, abandoned) ||
      answer->kind == broker::AnswerKind::TimedOut) {
    broker_->forget(request.requestId);
    return EchoOutcome{};  // nothing for us: no reply
  }
  outcome.status = answer->status;
  outcome.ttl = answer->ttl;
  // Whole milliseconds, the fraction dropped.
  outcome.roundTripMs = answer->roundTripUs / 1000;
  if (inet6_) {
    outcome.from6 = answer->from;
  } else {
    std::memcpy(&outcome.from, answer->from.data(), 4);
  }
  // The helper checked the echoed bytes against what it sent.
  if (answer->kind == broker::AnswerKind::Reply)
    outcome.data = broker::payloadOf(request.payloadSize, request.fill, answer->nonce);
  return outcome;
}

bool EchoSocket::awaitAnswer(const std::function<bool(Deadline)>& receive, Deadline sentAt,
                             std::uint32_t timeoutMs, const std::function<void()>& serveEvents,
                             const bool* abandoned) {
  // The event loop gets its turn every slice, also while unrelated traffic
  // keeps the socket busy. The time is taken when our answer is read, so an
  // answer that lands while the loop runs a long handler is late by that
  // handler; that is the price of keeping windows alive during the wait.
  const auto deadline = sentAt + std::chrono::milliseconds(timeoutMs);
  auto nextServe = sentAt + kServeSlice;
  for (;;) {
    if (receive(std::min(deadline, nextServe))) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    if (now >= nextServe) {
      if (serveEvents) serveEvents();
      if (abandoned && *abandoned) return false;
      nextServe = Clock::now() + kServeSlice;
      continue;
    }
    const auto waitNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::min(deadline, nextServe) - now).count();
    timespec slice{static_cast<time_t>(waitNs / 1000000000), static_cast<long>(waitNs % 1000000000)};
    pollfd watched{fd(), POLLIN, 0};
    if (::ppoll(&watched, 1, &slice, nullptr) < 0 && errno != EINTR) return false;
  }
}

bool EchoSocket::receivePending(const EchoRequestKey& key, EchoOutcome& outcome, Deadline stopAt) {
  std::array<std::uint8_t, kReceiveBufferSize> buffer;
  if (kind_ == SocketKind::Datagram && receiveQueuedErrors(key, outcome)) return true;
  for (;;) {
    // A socket that never runs dry (a raw one sees the whole host's ICMP)
    // must not keep us here past the deadline or the event loop's turn.
    if (Clock::now() >= stopAt) return false;
    sockaddr_in from{};
    alignas(cmsghdr) std::array<char, 256> control{};
    iovec part{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t received = ::recvmsg(fd(), &message, MSG_DONTWAIT);
    if (received < 0) {
      // A datagram socket reports an error of ours this way when the queue
      // holds one; it is read from the error queue.
      if (errno == EINTR) continue;
      if (kind_ == SocketKind::Datagram && errno != EAGAIN && errno != EWOULDBLOCK)
        return receiveQueuedErrors(key, outcome);
      return false;
    }
    const std::span<const std::uint8_t> bytes(buffer.data(), static_cast<std::size_t>(received));
    std::uint8_t ttl = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_TTL) {
        int value = 0;
        std::memcpy(&value, CMSG_DATA(c), sizeof value);
        ttl = static_cast<std::uint8_t>(value);
      }
    }
    const EchoMatch match = matchDatagram(bytes, from.sin_addr.s_addr, ttl, key);
    if (match.kind == EchoMatch::Kind::Ignore) continue;
    outcome.status = match.status;
    outcome.from = match.from;
    outcome.ttl = match.ttl;
    outcome.data.assign(match.data.begin(), match.data.end());
    return true;
  }
}

bool EchoSocket::receiveQueuedErrors(const EchoRequestKey& key, EchoOutcome& outcome) {
  std::array<std::uint8_t, 1024> quoted;
  for (;;) {
    sockaddr_in target{};
    alignas(cmsghdr) std::array<char, 512> control{};
    iovec part{quoted.data(), quoted.size()};
    msghdr message{};
    message.msg_name = &target;
    message.msg_namelen = sizeof target;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t received = ::recvmsg(fd(), &message, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (received < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR) continue;
      sock_extended_err error{};
      std::memcpy(&error, CMSG_DATA(c), sizeof error);
      sockaddr_in offender{};
      std::memcpy(&offender, reinterpret_cast<const char*>(CMSG_DATA(c)) + sizeof error,
                  sizeof offender);
      if (error.ee_origin == SO_EE_ORIGIN_ICMP) {
        const EchoMatch match = matchQueuedError(
            std::span<const std::uint8_t>(quoted.data(), static_cast<std::size_t>(received)),
            target.sin_addr.s_addr, error.ee_type, error.ee_code, offender.sin_addr.s_addr, key);
        if (match.kind == EchoMatch::Kind::Ignore) continue;
        outcome.status = match.status;
        outcome.from = match.from;
        return true;
      }
      // Our own stack gave up on the request (for example no neighbour
      // answered); the socket is ours alone for this echo, so it is about
      // our request when it names our destination.
      if (error.ee_origin == SO_EE_ORIGIN_LOCAL && target.sin_addr.s_addr == key.destination) {
        outcome.status = statusForErrno(static_cast<int>(error.ee_errno));
        outcome.from = 0;
        return true;
      }
    }
  }
}


bool EchoSocket::receivePending6(const Echo6RequestKey& key, EchoOutcome& outcome, Deadline stopAt) {
  std::array<std::uint8_t, kReceiveBufferSize> buffer;
  if (kind_ == SocketKind::Datagram && receiveQueuedErrors6(key, outcome)) return true;
  for (;;) {
    if (Clock::now() >= stopAt) return false;
    sockaddr_in6 from{};
    alignas(cmsghdr) std::array<char, 256> control{};
    iovec part{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t received = ::recvmsg(fd(), &message, MSG_DONTWAIT);
    if (received < 0) {
      if (errno == EINTR) continue;
      if (kind_ == SocketKind::Datagram && errno != EAGAIN && errno != EWOULDBLOCK)
        return receiveQueuedErrors6(key, outcome);
      return false;
    }
    std::uint8_t hopLimit = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_HOPLIMIT) {
        int value = 0;
        std::memcpy(&value, CMSG_DATA(c), sizeof value);
        hopLimit = static_cast<std::uint8_t>(value);
      }
    }
    // Both kinds of ICMPv6 socket give the message without its IPv6 header.
    const EchoMatch match = matchIcmp6Message(
        std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(received)),
        addressOf(from), hopLimit, key);
    if (match.kind == EchoMatch::Kind::Ignore) continue;
    outcome.status = match.status;
    outcome.from6 = match.from6;
    outcome.ttl = match.ttl;
    outcome.data.assign(match.data.begin(), match.data.end());
    return true;
  }
}

bool EchoSocket::receiveQueuedErrors6(const Echo6RequestKey& key, EchoOutcome& outcome) {
  std::array<std::uint8_t, 1024> quoted;
  for (;;) {
    sockaddr_in6 target{};
    alignas(cmsghdr) std::array<char, 512> control{};
    iovec part{quoted.data(), quoted.size()};
    msghdr message{};
    message.msg_name = &target;
    message.msg_namelen = sizeof target;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t received = ::recvmsg(fd(), &message, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (received < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_IPV6 || c->cmsg_type != IPV6_RECVERR) continue;
      sock_extended_err error{};
      std::memcpy(&error, CMSG_DATA(c), sizeof error);
      sockaddr_in6 offender{};
      std::memcpy(&offender, reinterpret_cast<const char*>(CMSG_DATA(c)) + sizeof error,
                  sizeof offender);
      if (error.ee_origin == SO_EE_ORIGIN_ICMP6) {
        const EchoMatch match = matchQueuedIcmp6Error(
            std::span<const std::uint8_t>(quoted.data(), static_cast<std::size_t>(received)),
            addressOf(target), error.ee_type, error.ee_code, addressOf(offender), key);
        if (match.kind == EchoMatch::Kind::Ignore) continue;
        outcome.status = match.status;
        outcome.from6 = match.from6;
        return true;
      }
      // Our own stack gave up on the request (no neighbour answered, say).
      if (error.ee_origin == SO_EE_ORIGIN_LOCAL && addressOf(target) == key.destination) {
        outcome.status = statusForErrno(static_cast<int>(error.ee_errno));
        outcome.from6 = Ipv6Address{};
        return true;
      }
    }
  }
}

}  // namespace platform::icmp
