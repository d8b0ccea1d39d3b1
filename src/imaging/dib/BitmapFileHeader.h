// The 54 header bytes of an uncompressed bitmap file (file header plus a
// 40-byte info header, rows bottom-up), written by the bitmap's own save and
// by tools that stream rows straight from a bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "imaging/dib/AlphaAnalysis.h"

namespace imaging {

inline constexpr std::size_t kBitmapFileHeaderBytes = 54;

// Bytes of pixel rows (padded to 4 bytes) a width x height file of bitCount
// bits per pixel holds.
constexpr std::int64_t bitmapFileImageBytes(int width, int height, int bitCount) {
  return AlignedScanWidth(bitCount, width) * height;
}

// Fills out[0..53]; false (out untouched) when the file would not fit the
// format's 32-bit size field.
inline bool writeBitmapFileHeader(std::uint8_t* out, int width, int height, int bitCount) {
  const std::int64_t imageBytes = bitmapFileImageBytes(width, height, bitCount);
  const std::int64_t fileBytes = static_cast<std::int64_t>(kBitmapFileHeaderBytes) + imageBytes;
  if (fileBytes > std::numeric_limits<std::int32_t>::max()) return false;
  auto putInt32 = [out](std::size_t at, std::int64_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  for (std::size_t i = 0; i < kBitmapFileHeaderBytes; ++i) out[i] = 0;
  out[0] = 'B';
  out[1] = 'M';
  putInt32(2, fileBytes);
  putInt32(10, static_cast<std::int64_t>(kBitmapFileHeaderBytes));
  putInt32(14, 40);
  putInt32(18, width);
  putInt32(22, height);
  out[26] = 1;  // planes
  out[28] = static_cast<std::uint8_t>(bitCount);
  putInt32(34, imageBytes);
  return true;
}

}  // namespace imaging
