// Turns what the network says about a failed echo (an ICMP error's type and
// code, or a local errno) into the IP status numbers callers know.
#pragma once

#include <cstdint>

namespace platform::icmp {

std::uint32_t statusForIcmpError(std::uint8_t type, std::uint8_t code);
// The ICMPv6 complaints mapped to the nearest IPv4 status, so an IPv6 echo
// shows the texts and colours an IPv4 one would for the same trouble.
std::uint32_t statusForIcmp6Error(std::uint8_t type, std::uint8_t code);
std::uint32_t statusForErrno(int error);

}  // namespace platform::icmp
