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
  // Reserved for the path view: an echo whose TTL is meant to run out, so
  // the expected answer is a router's Time Exceeded. Carried as IcmpEcho.
  TtlLimitedEcho,
  // Reserved: a UDP datagram to a closed port, answered by Port Unreachable.
  // Not carried yet; answered at once as a bad request.
  Udp,
};

struct ProbeRequest {
  ProbeKind kind = ProbeKind::IcmpEcho;
  IpAddress destination;
  std::uint16_t port = 0;  // TcpConnect, Udp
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
