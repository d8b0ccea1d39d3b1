// Turns what the network says about a failed echo (an ICMP error's type and
// code, or a local errno) into the IP status numbers callers know.
#pragma once

#include <cstdint>

namespace platform::icmp {

std::uint32_t statusForIcmpError(std::uint8_t type, std::uint8_t code);
std::uint32_t statusForErrno(int error);

}  // namespace platform::icmp
