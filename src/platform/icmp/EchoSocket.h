// One ICMP socket that sends one echo request at a time and waits for the
// answer that belongs to it. Prefers an ICMP datagram ("ping") socket, which
// needs no privilege where the system allows it, and falls back to raw ICMP
// through velmora-icmp-helper (IcmpBrokerClient), which keeps the raw sockets
// to itself, so the program never needs a capability nor holds a raw socket.
// Identifier, first sequence number and a nonce in the data are random, so
// answers cannot be forged blindly.
#pragma once

#include "platform/icmp/Icmp6Packet.h"
#include "platform/icmp/IcmpPacket.h"
#include "platform/files/UniqueFd.h"
#include "platform/icmp/IcmpBrokerClient.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace platform::icmp {

using files::UniqueFd;

// Raw: echoes go through the helper's raw sockets.
enum class SocketKind { None, Datagram, Raw };

// Which kinds may be tried; tests pin one kind to exercise both paths.
enum class SocketPreference { Automatic, DatagramOnly, RawOnly };

struct EchoOutcome {
  bool answered = false;        // false: nothing for us within the timeout
  std::uint32_t status = 0;     // IP status number when answered
  std::uint32_t from = 0;       // address bytes in network order
  Ipv6Address from6{};          // the answering address of an ICMPv6 echo
  std::uint8_t ttl = 0;
  std::uint32_t roundTripMs = 0;
  std::vector<std::uint8_t> data;  // echoed data of a successful reply
};

class EchoSocket {
 public:
  // Raw ICMP goes through broker, which must outlive the socket; without
  // one only a ping socket is tried.
  static EchoSocket open(SocketPreference preference, IcmpBrokerClient* broker = nullptr);
  // The same for ICMPv6: a ping socket, else the helper's raw ICMPv6 socket.
  static EchoSocket openInet6(SocketPreference preference, IcmpBrokerClient* broker = nullptr);

  bool inet6() const { return inet6_; }

  SocketKind kind() const { return kind_; }
  // errno of the failed attempts, for the user hint when kind() is None.
  int datagramError() const { return datagramError_; }
  int rawError() const { return rawError_; }

  // Sends one request and waits at most timeoutMs, calling serveEvents while
  // nothing has arrived so the caller's event loop keeps running. A ttl of 0
  // cannot go on the wire, so the system's default is used then. When
  // abandoned becomes true (something serveEvents ran gave the echo up) the
  // wait ends at once with no answer.
  EchoOutcome echo(std::uint32_t destination, std::span<const std::uint8_t> data, std::uint8_t ttl,
                   std::uint32_t timeoutMs, const std::function<void()>& serveEvents,
                   const bool* abandoned = nullptr);
  // The ICMPv6 echo, on a socket from openInet6; the hop limit is taken as
  // the TTL is above (0: the system's default).
  EchoOutcome echo6(const SockaddrIn6& destination, std::span<const std::uint8_t> data,
                    std::uint8_t hopLimit, std::uint32_t timeoutMs,
                    const std::function<void()>& serveEvents, const bool* abandoned = nullptr);

 private:
  EchoSocket() = default;

  using Deadline = std::chrono::steady_clock::time_point;
  int fd() const { return kind_ == SocketKind::Raw ? broker_->descriptor() : fd_.get(); }
  // One echo through the helper; destination holds an IPv4 address in its
  // first four bytes when the socket is not an ICMPv6 one.
  EchoOutcome echoThroughBroker(const std::array<std::uint8_t, 16>& destination, std::uint32_t scopeId,
                                std::span<const std::uint8_t> data, std::uint8_t ttl, std::uint32_t timeoutMs,
                                const std::function<void()>& serveEvents, const bool* abandoned);
  // Waits from sentAt until receive reports our answer (true), the timeout
  // passes or the echo is abandoned, serving events every slice.
  bool awaitAnswer(const std::function<bool(Deadline)>& receive, Deadline sentAt,
                   std::uint32_t timeoutMs, const std::function<void()>& serveEvents,
                   const bool* abandoned);
  bool receivePending(const EchoRequestKey& key, EchoOutcome& outcome, Deadline stopAt);
  bool receiveQueuedErrors(const EchoRequestKey& key, EchoOutcome& outcome);
  bool receivePending6(const Echo6RequestKey& key, EchoOutcome& outcome, Deadline stopAt);
  bool receiveQueuedErrors6(const Echo6RequestKey& key, EchoOutcome& outcome);

  UniqueFd fd_;         // a datagram socket of our own
  IcmpBrokerClient* broker_ = nullptr;  // or the helper's raw sockets
  SocketKind kind_ = SocketKind::None;
  std::uint16_t identifier_ = 0;
  int datagramError_ = 0;
  int rawError_ = 0;
  bool inet6_ = false;
};

}  // namespace platform::icmp
