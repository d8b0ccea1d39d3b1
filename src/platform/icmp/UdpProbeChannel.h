// UDP probes the way tracepath finds a path without any privilege: a
// datagram to a port nobody listens on, with the TTL (hop limit) of the hop
// it is meant for. A router where it runs out answers Time Exceeded, the
// target answers Port Unreachable, and with IP_RECVERR / IPV6_RECVERR the
// kernel queues each of those on our socket with the router's address (the
// offender) and its receive time. One unconnected socket per family carries
// every probe in flight, each to a destination port of its own, which is
// what the kernel hands back with the error and how the answer is found.
#pragma once

#include "platform/files/UniqueFd.h"
#include "platform/icmp/Family.h"
#include "platform/icmp/ProbeRequest.h"

#include <poll.h>
#include <time.h>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace platform::icmp {

class UdpProbeChannel {
 public:
  using ProbeId = std::uint64_t;
  struct Answered {
    ProbeId id = 0;
    ProbeAnswer answer;
  };

  // The traceroute ports: a block above the ephemeral range's usual start
  // that services avoid. A request's port, when given, starts the block
  // instead.
  static constexpr std::uint16_t kFirstPort = 33434;
  static constexpr std::uint16_t kPorts = 100;

  // Sends request's datagram. An answer means it never left (no socket,
  // no free port, the kernel refused it): that is the probe's whole answer.
  std::optional<ProbeAnswer> send(ProbeId id, const ProbeRequest& request);
  // The probe is over or given up: its port is free again.
  void forget(ProbeId id);

  void addDescriptors(std::vector<pollfd>& into) const;
  bool owns(int fd) const;
  // What arrived on fd for the probes in flight (each is then forgotten).
  std::vector<Answered> read(int fd);

 private:
  struct Socket {
    files::UniqueFd fd;
    int hops = -2;  // the TTL the socket is set to; -2: not set yet
    bool tried = false;
  };
  struct Sent {
    std::uint16_t port = 0;
    IpAddress destination;
    std::vector<std::uint8_t> payload;
    timespec sentAt{};
  };

  Socket* open(const Family& family);
  std::optional<std::uint16_t> freePort(bool inet6, std::uint16_t first);
  void readQueuedErrors(const Family& family, std::vector<Answered>& into);
  void readDatagrams(const Family& family, std::vector<Answered>& into);
  ProbeId probeAt(bool inet6, std::uint16_t port) const;

  Socket sockets_[2];
  std::map<ProbeId, Sent> sent_;
  std::map<std::pair<bool, std::uint16_t>, ProbeId> byPort_;
  std::uint16_t rotation_ = 0;
};

}  // namespace platform::icmp
