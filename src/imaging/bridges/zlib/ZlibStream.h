// The state zlib's inflate works on (its z_stream), as the library's
// documented interface lays it out on a 64-bit system, for the bridge that
// loads zlib at run time instead of building against its header.
#pragma once

#include <cstdint>

namespace imaging::zlib {

struct ZlibStream {
  const std::uint8_t* nextIn = nullptr;
  unsigned availableIn = 0;
  unsigned long totalIn = 0;
  std::uint8_t* nextOut = nullptr;
  unsigned availableOut = 0;
  unsigned long totalOut = 0;
  const char* message = nullptr;
  void* state = nullptr;
  void* allocate = nullptr;  // null: zlib's own allocator
  void* release = nullptr;
  void* opaque = nullptr;
  int dataType = 0;
  unsigned long adler = 0;
  unsigned long reserved = 0;
};

// zlib's return codes the bridge tells apart.
inline constexpr int zlibStreamEnd = 1;
inline constexpr int zlibBufferError = -5;
// What the bridge returns when no library is loaded.
inline constexpr int zlibUnavailable = -1000;

}  // namespace imaging::zlib
