// Unpredictable numbers for echoes: identifiers, first sequence numbers and
// the nonce each request carries, so that nobody who cannot see our traffic
// can answer for a host.
#pragma once

#include <cstdint>
#include <span>

namespace platform::icmp {

// Fills bytes from the kernel's random source (getrandom).
void fillRandom(std::span<std::uint8_t> bytes);
std::uint16_t random16();

}  // namespace platform::icmp
