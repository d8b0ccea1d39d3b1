// Decodes the pixel block of an uncompressed device-independent bitmap of 1,
// 4, 8, 16 (5-5-5), 24 or 32 bits into 32-bit BGRA rows, the way the
// platform's bitmap functions would hand them back: palette colours looked
// up, 16-bit channels widened to 8 bits, the fourth byte left 0.
#pragma once

#include "core/Colors.h"

#include <cstdint>
#include <span>

namespace imaging {

struct DibLayout {
  int width = 0;
  int height = 0;  // rows in the block, stored bottom-up
  int bitCount = 0;
  std::uint64_t pixelOffset = 0;    // where the first (bottom) row starts
  std::uint64_t paletteOffset = 0;  // RGBQUAD colour table
  int paletteEntries = 0;
};

// Writes width x height pixels into bottomUpBgra (rows bottom-up, width * 4
// bytes each). False, leaving the target partly written, when the bit count
// is not one of the above or the rows or palette lie outside data.
bool decodeDibPixels(std::span<const std::uint8_t> data, const DibLayout& layout, std::span<std::uint8_t> bottomUpBgra);

// A 5-bit channel widened to 8 bits by the rule every 16-bit source follows.
constexpr std::uint8_t widenFiveBits(unsigned value) { return core::widenChannel(value, 5); }

}  // namespace imaging
