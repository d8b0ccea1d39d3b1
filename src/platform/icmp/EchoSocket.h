// One ICMP socket that sends one echo request at a time and waits for the
// answer that belongs to it. Prefers an ICMP datagram ("ping") socket, which
// needs no privilege where the system allows it, and falls back to a raw
// socket.
#pragma once

#include "platform/icmp/IcmpPacket.h"
#include "platform/files/UniqueFd.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace platform::icmp {

using files::UniqueFd;

enum class SocketKind { None, Datagram, Raw };

// Which kinds may be tried; tests pin one kind to exercise both paths.
enum class SocketPreference { Automatic, DatagramOnly, RawOnly };

struct EchoOutcome {
  bool answered = false;        // false: nothing for us within the timeout
  std::uint32_t status = 0;     // IP status number when answered
  std::uint32_t from = 0;       // address bytes in network order
  std::uint8_t ttl = 0;
  std::uint32_t roundTripMs = 0;
  std::vector<std::uint8_t> data;  // echoed data of a successful reply
};

class EchoSocket {
 public:
  static EchoSocket open(SocketPreference preference);

  SocketKind kind() const { return kind_; }
  // errno of the failed attempts, for the user hint when kind() is None.
  int datagramError() const { return datagramError_; }
  int rawError() const { return rawError_; }

  // Sends one request and waits at most timeoutMs, calling serveEvents while
  // nothing has arrived so the caller's event loop keeps running. A ttl of 0
  // cannot go on the wire, so the system's default is used then.
  EchoOutcome echo(std::uint32_t destination, std::span<const std::uint8_t> data, std::uint8_t ttl,
                   std::uint32_t timeoutMs, const std::function<void()>& serveEvents);

 private:
  EchoSocket() = default;

  bool receivePending(const EchoRequestKey& key, EchoOutcome& outcome);
  bool receiveQueuedErrors(const EchoRequestKey& key, EchoOutcome& outcome);

  UniqueFd fd_;
  SocketKind kind_ = SocketKind::None;
  std::uint16_t identifier_ = 0;
  int datagramError_ = 0;
  int rawError_ = 0;
};

}  // namespace platform::icmp
