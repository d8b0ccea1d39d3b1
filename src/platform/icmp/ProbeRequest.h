// What a probe asks for and what comes back, whatever carries it.
#pragma once

#include "platform/icmp/IpAddress.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace platform::icmp {

enum class ProbeKind {
  IcmpEcho,    // an echo request; routers' errors come back as its answer
  TcpConnect,  // a SYN to destination:port; SYN-ACK or RST is the reply
  // An echo whose TTL is meant to run out, so the expected answer is a
  // router's Time Exceeded (IP_TTL_EXPIRED_TRANSIT, from the router) and
  // the target's echo reply ends the path. Carried as IcmpEcho, the same
  // on a ping socket and through the helper.
  TtlLimitedEcho,
  // A UDP datagram to a port nobody listens on, for hosts that may send no
  // ICMP at all: Time Exceeded from routers as above, Port Unreachable
  // (IP_DEST_PORT_UNREACHABLE) from the target. port is where the block of
  // destination ports starts (0: the traceroute ports); each probe in
  // flight takes one of its own.
  Udp,
};

struct ProbeRequest {
  ProbeKind kind = ProbeKind::IcmpEcho;
  IpAddress destination;
  std::uint16_t port = 0;  // TcpConnect; Udp: see above
  std::uint8_t ttl = 0;    // TTL or hop limit; 0: the system's default
  // The echo's data; its first bytes are replaced by a nonce of ours.
  std::vector<std::uint8_t> data;
  std::chrono::milliseconds timeout{0};
};

struct ProbeAnswer {
  bool answered = false;     // false: nothing for us within the timeout
  std::uint32_t status = 0;  // IP status number when answered
  IpAddress from;            // who answered (the host, or the router that complained)
  std::uint8_t ttl = 0;      // TTL or hop limit of the answer, when known
  // From the moment the request left to the kernel's receive time of the
  // answer, so however late the host's loop reads it adds nothing.
  std::chrono::microseconds roundTrip{0};
  std::vector<std::uint8_t> data;  // echoed data of an echo reply
};

}  // namespace platform::icmp
