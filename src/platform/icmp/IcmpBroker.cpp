/*
 * Runs the helper's single-threaded loop. serve polls the caller's channel, plus each raw socket
 * only while a request of that family is pending; it reads answers first, then expires overdue
 * requests, then takes new requests. handleRequest screens each parsed request: a socket for its
 * family, no clash of number or sequence, room in flight, and rate budget. send then builds the
 * echo around a nonce-bearing payload and records it in pending_. readAnswers matches each ICMP
 * message against the pending entries of its family, and answer or refuse encode every outcome
 * onto the channel. Each entry leaves pending_ once, by a match or by expiry.
 */
#include "platform/icmp/IcmpBroker.h"

#include "platform/icmp/EchoRandom.h"
#include "platform/icmp/Icmp6Packet.h"
#include "platform/icmp/IcmpErrorMapping.h"
#include "platform/icmp/IcmpPacket.h"
#include "platform/icmp/IpStatus.h"

#include <fcntl.h>
#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::icmp::broker {
namespace {

// Large enough for any IPv4 datagram.
constexpr std::size_t kReceiveBufferSize = 65536;
// A request record with room to see that a message was longer.
constexpr std::size_t kRequestBufferSize = 256;
// Messages handled per wake-up from one source, so a flood on the raw
// sockets never keeps the caller's requests and the timeouts waiting.
constexpr int kBatch = 64;

// Fetches the current flags so that O_NONBLOCK is added to them rather than replacing them; a
// failed F_GETFL leaves the descriptor as it was.
void setNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// A raw socket sees every ICMP message of the host; let through only the
// kinds that can answer an echo.
void filterInet(int fd) {
  // Bits set in icmp_filter mark types to drop, so the mask is inverted: the five listed types
  // pass and every other type is blocked.
  icmp_filter filter{};
  filter.data = ~((1U << ICMP_ECHOREPLY) | (1U << ICMP_DEST_UNREACH) | (1U << ICMP_SOURCE_QUENCH) |
                  (1U << ICMP_TIME_EXCEEDED) | (1U << ICMP_PARAMETERPROB));
  ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
}

// Starts from blocking every type and opens only the echo reply and the four error types that
// matchIcmp6Message accepts. IPV6_RECVHOPLIMIT makes each datagram carry its hop limit as control
// data, which readAnswers looks for.
void filterInet6(int fd) {
  icmp6_filter filter;
  ICMP6_FILTER_SETBLOCKALL(&filter);
  ICMP6_FILTER_SETPASS(icmp6_type::EchoReply, &filter);
  ICMP6_FILTER_SETPASS(icmp6_type::DestinationUnreachable, &filter);
  ICMP6_FILTER_SETPASS(icmp6_type::PacketTooBig, &filter);
  ICMP6_FILTER_SETPASS(icmp6_type::TimeExceeded, &filter);
  ICMP6_FILTER_SETPASS(icmp6_type::ParameterProblem, &filter);
  ::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
  const int on = 1;
  ::setsockopt(fd, SOL_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on);
}

std::uint32_t microsecondsSince(std::chrono::steady_clock::time_point since,
                                std::chrono::steady_clock::time_point now) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - since).count();
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(us, 0, UINT32_MAX));
}

}  // namespace

// The identifier is drawn once per helper and shared by every request, so only the sequence tells
// requests apart. buffer_ is allocated once here and reused for every receive.
IcmpBroker::IcmpBroker(int channel, int inetSocket, int inet6Socket)
    : channel_(channel),
      inet_(inetSocket),
      inet6_(inet6Socket),
      identifier_(random16()),
      rate_(Clock::now()),
      buffer_(kReceiveBufferSize) {
  // Every descriptor becomes non-blocking so no single read stalls the loop; a family whose socket
  // is -1 is left alone, and handleRequest refuses requests for it.
  setNonBlocking(channel_);
  if (inet_ >= 0) {
    setNonBlocking(inet_);
    filterInet(inet_);
  }
  if (inet6_ >= 0) {
    setNonBlocking(inet6_);
    filterInet6(inet6_);
  }
}

void IcmpBroker::serve() {
  for (;;) {
    // With nothing pending, -1 makes poll wait indefinitely. Otherwise the wait runs to the
    // earliest deadline, rounded up so the wake-up is not early, and capped at 60 seconds: 1.2 ms
    // left gives 2, and a deadline already past gives 0.
    int waitMs = -1;
    if (!pending_.empty()) {
      const auto first = std::min_element(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
                           return a.deadline < b.deadline;
                         })->deadline;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now()).count();
      waitMs = static_cast<int>(std::clamp<long long>(left, 0, 60000));
    }
    // A raw socket is only watched while something of ours is out; what
    // queues up meanwhile is dropped before the next send.
    pollfd watched[3] = {{channel_, POLLIN, 0},
                         {waiting(Family::Inet) ? inet_ : -1, POLLIN, 0},
                         {waiting(Family::Inet6) ? inet6_ : -1, POLLIN, 0}};
    // Any poll failure other than EINTR ends serve.
    if (::poll(watched, 3, waitMs) < 0 && errno != EINTR) return;
    // Answers are read before expire runs, so a reply that arrived in time is matched before its
    // deadline can time it out.
    if (watched[1].revents & POLLIN) readAnswers(Family::Inet);
    if (watched[2].revents & POLLIN) readAnswers(Family::Inet6);
    expire(Clock::now());
    // POLLHUP and POLLERR also lead into readRequests, where recvmsg then returns 0 or an error
    // and serve ends.
    if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (!readRequests()) return;
    }
  }
}

bool IcmpBroker::readRequests() {
  std::array<std::uint8_t, kRequestBufferSize> bytes;
  // At most kBatch requests are handled per wake-up; the rest stay queued for the next turn of
  // serve.
  for (int i = 0; i < kBatch; ++i) {
    iovec part{bytes.data(), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // No control buffer: descriptors a caller attaches are closed unread.
    const ssize_t received = ::recvmsg(channel_, &message, MSG_DONTWAIT);
    if (received < 0) {
      if (errno == EINTR) continue;
      // EAGAIN means the queue is drained and serving goes on; any other error ends serve as if
      // the caller had gone.
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    if (received == 0) return false;  // the caller has gone
    // A record longer than the buffer is handed on at the buffer's full length, never at some
    // shorter cut-off.
    const std::size_t length = (message.msg_flags & MSG_TRUNC) ? bytes.size() : static_cast<std::size_t>(received);
    handleRequest(std::span<const std::uint8_t>(bytes.data(), length));
  }
  return true;
}

void IcmpBroker::handleRequest(std::span<const std::uint8_t> message) {
  Refusal why = Refusal::None;
  const auto request = parseRequest(message, why);
  if (!request) {
    // Tell the caller which request it was, when its number can be read.
    std::uint32_t id = 0;
    // The request number is read big-endian from bytes 4 to 7, so 00 00 01 02 gives 258; a message
    // shorter than 8 bytes is refused under number 0.
    if (message.size() >= 8)
      id = static_cast<std::uint32_t>(message[4]) << 24 | static_cast<std::uint32_t>(message[5]) << 16 |
           static_cast<std::uint32_t>(message[6]) << 8 | message[7];
    // Byte 2 picks the family for the refusal; any other value, or a message of two bytes or
    // fewer, is answered as IPv4.
    const Family family = message.size() > 2 && message[2] == static_cast<std::uint8_t>(Family::Inet6)
                              ? Family::Inet6
                              : Family::Inet;
    refuse(id, family, why);
    return;
  }
  // A family with no raw socket is refused before any other check.
  if (socketOf(request->family) < 0) return refuse(request->requestId, request->family, Refusal::FamilyUnavailable);
  // Errors may quote no more than our header, so the sequence alone must
  // tell two waiting requests apart.
  for (const Pending& waiting : pending_) {
    // Checks run in order: a duplicate number or a same-family sequence, then the in-flight cap,
    // then the rate budget. A request refused by an earlier check therefore never reaches
    // rate_.take.
    if (waiting.request.requestId == request->requestId ||
        (waiting.request.family == request->family && waiting.request.sequence == request->sequence))
      return refuse(request->requestId, request->family, Refusal::DuplicateId);
  }
  if (pending_.size() >= kMaxInFlight) return refuse(request->requestId, request->family, Refusal::TooManyInFlight);
  if (!rate_.take(Clock::now())) return refuse(request->requestId, request->family, Refusal::RateLimited);
  send(*request);
}

bool IcmpBroker::waiting(Family family) const {
  return std::any_of(pending_.begin(), pending_.end(),
                     [family](const Pending& p) { return p.request.family == family; });
}

void IcmpBroker::dropQueued(int fd) {
  // Whatever ICMP came while nothing of ours was out (late answers among
  // it) cannot be ours; a full queue would drop our answer. Under a flood
  // the queue never runs dry, so this stops after one batch's worth.
  std::array<std::uint8_t, 512> scrap;
  // Reads up to kBatch * 4 (256) datagrams into a 512-byte scrap buffer, where MSG_TRUNC discards
  // whatever does not fit. The loop stops at the first error, normally EAGAIN once the queue is
  // empty.
  for (int i = 0; i < kBatch * 4 && ::recv(fd, scrap.data(), scrap.size(), MSG_DONTWAIT | MSG_TRUNC) >= 0; ++i) {
  }
}

void IcmpBroker::send(const ProbeRequest& request) {
  // Only the first request of a family drains its socket, because that socket was unwatched while
  // its family had nothing pending.
  if (!waiting(request.family)) dropQueued(socketOf(request.family));
  Pending pending;
  pending.request = request;
  fillRandom(pending.nonce);
  // The payload is derived from the size, fill and this request's nonce. It is kept in the entry
  // because matching compares the echoed data against it byte for byte.
  pending.payload = payloadOf(request.payloadSize, request.fill, pending.nonce);
  const int fd = socketOf(request.family);
  const int ttl = request.ttl;
  int sent = -1;
  int error = 0;
  if (request.family == Family::Inet) {
    ::setsockopt(fd, SOL_IP, IP_TTL, &ttl, sizeof ttl);
    const auto packet = buildEchoRequest(identifier_, request.sequence, pending.payload);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    std::memcpy(&to.sin_addr, request.destination.data(), 4);
    // sentAt is taken right before sendto, so the round trip excludes the packet building above.
    pending.sentAt = Clock::now();
    sent = static_cast<int>(::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
  } else {
    ::setsockopt(fd, SOL_IPV6, IPV6_UNICAST_HOPS, &ttl, sizeof ttl);
    const auto packet = buildEcho6Request(identifier_, request.sequence, pending.payload);
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    std::memcpy(&to.sin6_addr, request.destination.data(), 16);
    to.sin6_scope_id = request.scopeId;
    pending.sentAt = Clock::now();
    sent = static_cast<int>(::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
  }
  // A failed send is answered at once with a Local status taken from errno, and it never enters
  // pending_, so it cannot also time out.
  if (sent < 0) {
    error = errno;
    // Refused before it left (no route, too long, a broadcast address):
    // that is the answer, from our own stack.
    ProbeAnswer local;
    local.kind = AnswerKind::Local;
    local.family = request.family;
    local.requestId = request.requestId;
    local.status = statusForErrno(error);
    local.nonce = pending.nonce;
    answer(local);
    return;
  }
  // The deadline counts from the send; a timeoutMs of 0 makes the entry expire on the next pass of
  // serve.
  pending.deadline = pending.sentAt + std::chrono::milliseconds(request.timeoutMs);
  pending_.push_back(std::move(pending));
}

void IcmpBroker::readAnswers(Family family) {
  const int fd = socketOf(family);
  // Stops after kBatch messages, or once no request of this family is pending; anything left waits
  // in the queue until dropQueued clears it before the next send.
  for (int i = 0; i < kBatch && waiting(family); ++i) {
    sockaddr_in6 from6{};
    alignas(cmsghdr) std::array<char, 256> control{};
    iovec part{buffer_.data(), buffer_.size()};
    msghdr message{};
    message.msg_name = &from6;
    message.msg_namelen = sizeof from6;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    // Any error other than EINTR, EAGAIN included, ends this batch; a retry after EINTR still uses
    // up one of the kBatch turns.
    const ssize_t received = ::recvmsg(fd, &message, MSG_DONTWAIT);
    if (received < 0) {
      if (errno == EINTR) continue;
      return;
    }
    const auto now = Clock::now();
    const std::span<const std::uint8_t> bytes(buffer_.data(), static_cast<std::size_t>(received));
    std::uint8_t hopLimit = 0;
    Ipv6Address source{};
    // Only IPv6 needs the source from msg_name and the hop limit from control data; for IPv4 the
    // bytes alone go to matchRawDatagram, whose match supplies from and ttl.
    if (family == Family::Inet6) {
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_HOPLIMIT) {
          int value = 0;
          std::memcpy(&value, CMSG_DATA(c), sizeof value);
          // The hop limit arrives as an int and is narrowed to a byte; it stays 0 when no such
          // control message came.
          hopLimit = static_cast<std::uint8_t>(value);
        }
      }
      std::memcpy(source.data(), &from6.sin6_addr, source.size());
    }
    // A message answers at most one request: the first pending entry of the family that matches is
    // erased and answered, and the loop breaks because erase has invalidated the iterator.
    for (auto at = pending_.begin(); at != pending_.end(); ++at) {
      if (at->request.family != family) continue;
      EchoMatch match;
      ProbeAnswer found;
      if (family == Family::Inet) {
        EchoRequestKey key;
        key.identifier = identifier_;
        key.sequence = at->request.sequence;
        // Only the first 4 bytes of the stored destination hold the IPv4 address.
        std::memcpy(&key.destination, at->request.destination.data(), 4);
        key.data = at->payload;
        match = matchRawDatagram(bytes, key);
        std::memcpy(found.from.data(), &match.from, 4);
      } else {
        Echo6RequestKey key;
        key.identifier = identifier_;
        key.sequence = at->request.sequence;
        key.destination = at->request.destination;
        key.data = at->payload;
        match = matchIcmp6Message(bytes, source, hopLimit, key);
        found.from = match.from6;
      }
      if (match.kind == EchoMatch::Kind::Ignore) continue;
      found.kind = match.kind == EchoMatch::Kind::Reply ? AnswerKind::Reply : AnswerKind::Error;
      found.family = family;
      found.ttl = match.ttl;
      found.requestId = at->request.requestId;
      // A reply always reports IP_SUCCESS; an error carries the status mapped from its ICMP type
      // and code.
      found.status = match.kind == EchoMatch::Kind::Reply ? IP_SUCCESS : match.status;
      // now is taken once per message, right after it is received, so every entry is measured
      // against the same arrival time.
      found.roundTripUs = microsecondsSince(at->sentAt, now);
      found.nonce = at->nonce;
      pending_.erase(at);
      answer(found);
      break;
    }
  }
}

void IcmpBroker::expire(Clock::time_point now) {
  for (auto at = pending_.begin(); at != pending_.end();) {
    // An entry whose deadline equals now has expired. Each expired entry is answered with
    // IP_REQ_TIMED_OUT and erased, and the iterator returned by erase keeps the walk valid.
    if (at->deadline > now) {
      ++at;
      continue;
    }
    ProbeAnswer late;
    late.kind = AnswerKind::TimedOut;
    late.family = at->request.family;
    late.requestId = at->request.requestId;
    late.status = IP_REQ_TIMED_OUT;
    late.nonce = at->nonce;
    answer(late);
    at = pending_.erase(at);
  }
}

void IcmpBroker::answer(const ProbeAnswer& answer) {
  const auto bytes = encodeAnswer(answer);
  // A caller that stops reading loses its answers rather than stalling the
  // helper; MSG_NOSIGNAL because a caller that has gone is no reason to die
  // before the loop notices.
  while (::send(channel_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

void IcmpBroker::refuse(std::uint32_t requestId, Family family, Refusal why) {
  ProbeAnswer refused;
  refused.kind = AnswerKind::Refused;
  refused.family = family;
  refused.requestId = requestId;
  // Refusal::None from a failed parse is reported as Malformed. Rate and in-flight limits map to
  // IP_NO_RESOURCES, a bad destination maps to IP_BAD_DESTINATION, and every other reason maps to
  // IP_BAD_REQ.
  refused.refusal = why == Refusal::None ? Refusal::Malformed : why;
  switch (refused.refusal) {
    case Refusal::BadDestination: refused.status = IP_BAD_DESTINATION; break;
    case Refusal::RateLimited:
    case Refusal::TooManyInFlight: refused.status = IP_NO_RESOURCES; break;
    default: refused.status = IP_BAD_REQ; break;
  }
  answer(refused);
}

}  // namespace platform::icmp::broker
