// How the echo cycle measures a round trip: ICMP echoes, or the time a TCP
// connect takes for users whose system allows no ICMP socket. Stored as the
// text "auto", "icmp" or "tcp:PORT".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ping {

struct ProbeChoice {
  enum class Kind {
    Auto,  // ICMP; a TCP connect only when no ICMP socket can be had
    Icmp,  // ICMP only, whatever happens ("General Failure" without a socket)
    Tcp,   // a TCP connect to port, always
  };
  Kind kind = Kind::Auto;
  std::uint16_t port = 0;  // for Tcp only
  bool operator==(const ProbeChoice&) const = default;
};

// "auto", "icmp" or "tcp:PORT" with PORT a whole number from 1 to 65535 in
// digits; blanks around the text and the letters' case do not matter, and
// the empty text is auto. Nothing for any other text.
std::optional<ProbeChoice> parseProbeChoice(const std::string& text);

// The method as the history and the statistics name it: "icmp" or "tcp:443".
std::string methodName(bool tcp, std::uint16_t port);

}  // namespace ping
