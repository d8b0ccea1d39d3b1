// Fuzzes the own inflater and compares it with zlib: whatever zlib accepts
// completely, the inflater must produce byte for byte, unless the stream
// uses a Huffman code with unused bit patterns, which the inflater refuses;
// and it never writes past the bytes it reports. Taken in pieces, the output
// is the same bytes with the same verdict.
#include "imaging/codecs/png/Inflater.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes size the output (up to 64 KiB); the rest is the stream.
  const std::size_t capacity = std::size_t(data[0]) | (std::size_t(data[1]) << 8);
  const std::uint8_t* stream = data + 2;
  const std::size_t streamSize = size - 2;

  // The inflater writes only the bytes it produces: the rest keeps this fill.
  constexpr std::uint8_t untouched = 0xA5;
  std::vector<std::uint8_t> own(capacity, untouched);
  const auto result = imaging::png::inflateZlibStream({stream, streamSize}, own);
  if (result.produced > capacity) __builtin_trap();
  for (std::size_t i = result.produced; i < capacity; ++i)
    if (own[i] != untouched) __builtin_trap();

  // Pieces sized by the first byte (1..256 bytes), through the sliding window.
  {
    imaging::png::StreamInflater pieces({stream, streamSize});
    std::vector<std::uint8_t> piece(std::size_t(data[0]) + 1);
    std::size_t total = 0;
    imaging::png::InflateStatus status = imaging::png::InflateStatus::ok;
    for (;;) {
      const auto read = pieces.read(piece);
      status = read.status;
      // Within the whole inflation's bytes, they must be the same bytes.
      for (std::size_t i = 0; i < read.produced && total + i < result.produced; ++i)
        if (piece[i] != own[total + i]) __builtin_trap();
      total += read.produced;
      if (status != imaging::png::InflateStatus::ok || read.produced < piece.size()) break;
      if (total > capacity) break;  // the whole inflation overflowed here
    }
    const bool wholeOverflowed = result.status == imaging::png::InflateStatus::outputOverflow;
    if (!wholeOverflowed) {
      if (status != result.status || total != result.produced) __builtin_trap();
    }
  }

  std::vector<std::uint8_t> reference(capacity + 1);
  uLongf referenceSize = capacity;
  const int status = uncompress(reference.data(), &referenceSize, stream, streamSize);
  if (status != Z_OK) return 0;
  if (result.status == imaging::png::InflateStatus::incompleteCode) return 0;
  if (result.status != imaging::png::InflateStatus::ok) __builtin_trap();
  if (result.produced != referenceSize || std::memcmp(own.data(), reference.data(), referenceSize) != 0)
    __builtin_trap();
  return 0;
}
