// Unsigned numbers as little-endian base-128 groups (seven bits a byte, the
// high bit set on every byte but the last), the compact form the per-minute
// summaries keep their lists of counts and distances in.
#pragma once

#include <cstdint>
#include <string>

namespace history {

inline void putVarint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Reads one number from p (advanced past it); false when the bytes end
// first or the number runs past 64 bits.
inline bool getVarint(const unsigned char*& p, const unsigned char* end, std::uint64_t& v) {
  v = 0;
  for (int shift = 0; p < end && shift < 64; shift += 7) {
    const unsigned char byte = *p++;
    v |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}

}  // namespace history
