// Times a TCP connect as a stand-in for an echo, for users whose system lets
// them open neither an ICMP ping socket nor a raw one. The connect's SYN and
// whatever answers it (SYN-ACK, or RST from a closed port) make one round
// trip, so both count as a reply; ICMP errors the kernel reports for the SYN
// become the IP status an echo would have had.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace platform::icmp {

struct ConnectOutcome {
  bool answered = false;       // false: nothing came within the timeout
  std::uint32_t status = 0;    // IP status number when answered
  std::uint32_t roundTripMs = 0;
};

// Connects to destination:port (address bytes in network order) and waits at
// most timeoutMs, calling serveEvents every few milliseconds meanwhile so the
// caller's event loop keeps running. A ttl of 0 leaves the system's default.
// When abandoned becomes true the wait ends at once with no answer. The
// connection, if made, is closed straight away; nothing is sent on it.
ConnectOutcome timeConnect(std::uint32_t destination, std::uint16_t port, std::uint8_t ttl,
                           std::uint32_t timeoutMs, const std::function<void()>& serveEvents,
                           const bool* abandoned = nullptr);

// What a connect that ended with error (an errno value; 0 for a connection
// made) means as an echo: the IP status of the answer, or nothing when it
// amounts to no answer at all (the kernel gave up waiting).
std::optional<std::uint32_t> statusForConnectResult(int error);

}  // namespace platform::icmp
