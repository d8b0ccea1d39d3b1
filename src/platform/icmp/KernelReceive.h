// Reading what the kernel hands a probe socket: one datagram or error-queue
// entry with its control messages, the kernel's receive time, and round
// trips measured against it. Shared by every socket kind of the engine.
#pragma once

#include "platform/icmp/Family.h"
#include "platform/icmp/IpAddress.h"

#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace platform::icmp::kernel_receive {

inline timespec realtimeNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// The kernel's receive time against the send time, both on the realtime
// clock the receive timestamps use; a clock stepped back between the two
// gives 0 rather than a negative time.
inline std::chrono::microseconds between(const timespec& sent, const timespec& received) {
  const auto ns = (static_cast<std::int64_t>(received.tv_sec) - sent.tv_sec) * 1'000'000'000 +
                  (static_cast<std::int64_t>(received.tv_nsec) - sent.tv_nsec);
  return std::chrono::microseconds(std::max<std::int64_t>(ns, 0) / 1000);
}

// The address in a socket address the kernel filled in for a socket of
// family (its own family field may be unset for local errors).
inline IpAddress addressIn(const Family& family, const sockaddr_storage& address) {
  sockaddr_storage typed = address;
  typed.ss_family = static_cast<sa_family_t>(family.domain);
  return IpAddress::fromSockaddr(typed);
}

inline std::uint16_t portOf(const sockaddr_storage& address) {
  // sin_port and sin6_port sit at the same place.
  sockaddr_in in{};
  std::memcpy(&in, &address, sizeof in);
  return ntohs(in.sin_port);
}

// What a control message of a received datagram tells: hops and the
// kernel's receive time.
struct Received {
  std::uint8_t hops = 0;
  std::optional<timespec> at;
};

// One datagram (or error-queue entry, with MSG_ERRQUEUE) of fd into bytes,
// its peer's address into peer and its control messages into control,
// which message then describes; without waiting.
inline ssize_t receiveMessage(int fd, int flags, std::span<std::uint8_t> bytes, std::span<char> control,
                              sockaddr_storage& peer, msghdr& message) {
  // Only recvmsg itself reads the vector, so it may live here.
  iovec part{bytes.data(), bytes.size()};
  message = msghdr{};
  message.msg_name = &peer;
  message.msg_namelen = sizeof peer;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  return ::recvmsg(fd, &message, flags | MSG_DONTWAIT);
}

// sendto for a socket with IP_RECVERR. An ICMP error that arrived for an
// earlier probe also leaves a pending socket error, which the next send
// returns instead of sending (and clears): the new probe would be failed
// with its neighbour's answer. The pending error is dropped first (its
// details wait in the error queue), and a send that still fails is tried
// once more, since an error may arrive between the two; a failure of its
// own fails the second time alike.
inline ssize_t sendProbe(int fd, std::span<const std::uint8_t> bytes, const sockaddr_storage& to, socklen_t toLength) {
  for (int attempt = 0;; ++attempt) {
    int pending = 0;
    socklen_t length = sizeof pending;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length);
    const ssize_t sent =
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), toLength);
    if (sent >= 0 || attempt == 1) return sent;
  }
}

inline void readTimestamp(const cmsghdr* c, Received& into) {
  if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
    timespec at{};
    std::memcpy(&at, CMSG_DATA(c), sizeof at);
    into.at = at;
  }
}

// The error report an error-queue entry carries in control message c of a
// socket of family: the kernel's extended error, and right after it the
// address of whoever sent the ICMP error (the offender). Other messages
// leave both as they are.
inline void readQueuedError(const cmsghdr* c, const Family& family, std::optional<sock_extended_err>& error,
                            sockaddr_storage& offender) {
  if (c->cmsg_level != family.level || c->cmsg_type != family.errorMessage) return;
  sock_extended_err extended{};
  std::memcpy(&extended, CMSG_DATA(c), sizeof extended);
  error = extended;
  const std::size_t room = c->cmsg_len - CMSG_LEN(sizeof extended);
  std::memcpy(&offender, reinterpret_cast<const char*>(CMSG_DATA(c)) + sizeof extended,
              std::min(room, sizeof(sockaddr_in6)));
}

}  // namespace platform::icmp::kernel_receive
