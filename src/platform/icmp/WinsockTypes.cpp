/*
 * Reads and writes little-endian integers byte by byte, so reply-area fields come out the same
 * whatever the host's byte order or the buffer's alignment: writeLe32 of 0x01020304 stores 04 03
 * 02 01.
 */
#include "platform/icmp/WinsockTypes.h"

namespace platform::icmp {

std::uint32_t readLe32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

void writeLe32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void writeLe16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace platform::icmp
