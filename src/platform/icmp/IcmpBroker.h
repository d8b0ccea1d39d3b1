// The serving half of velmora-icmp-helper: it holds the raw ICMP sockets,
// takes probe requests from its one caller over a socket pair, builds and
// sends each packet itself and answers every request exactly once: with the
// reply or the ICMP error that quotes it, with the kernel's refusal, with a
// timeout, or with the reason it was refused. Nothing else the raw sockets
// see ever leaves the helper.
#pragma once

#include "platform/icmp/BrokerProtocol.h"
#include "platform/icmp/BrokerRateLimit.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::icmp::broker {

class IcmpBroker {
 public:
  // channel: the caller's end of the pair; inetSocket/inet6Socket: raw
  // sockets of the families the helper could open, or -1. All stay owned by
  // the caller of this constructor.
  IcmpBroker(int channel, int inetSocket, int inet6Socket);

  // Serves until the caller closes its end.
  void serve();

 private:
  using Clock = std::chrono::steady_clock;
  struct Pending {
    ProbeRequest request;
    std::array<std::uint8_t, kNonceSize> nonce{};
    std::vector<std::uint8_t> payload;
    Clock::time_point sentAt;
    Clock::time_point deadline;
  };

  // false once the caller has gone.
  bool readRequests();
  void handleRequest(std::span<const std::uint8_t> message);
  void send(const ProbeRequest& request);
  void readAnswers(Family family);
  bool waiting(Family family) const;
  void dropQueued(int fd);
  void expire(Clock::time_point now);
  void answer(const ProbeAnswer& answer);
  void refuse(std::uint32_t requestId, Family family, Refusal why);
  int socketOf(Family family) const { return family == Family::Inet ? inet_ : inet6_; }

  int channel_;
  int inet_;
  int inet6_;
  std::uint16_t identifier_;
  BrokerRateLimit rate_;
  std::vector<Pending> pending_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace platform::icmp::broker
