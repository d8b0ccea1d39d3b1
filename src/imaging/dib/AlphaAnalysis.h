// Pixel helpers every decoder and the DIB share: the row length of packed
// pixel data and the classification (and repair) of a 32-bit buffer's alpha.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

// ((width x bitCount + 31) with the low five bits cleared) / 8.
constexpr std::int64_t AlignedScanWidth(int bitCount, int width) {
  return ((static_cast<std::int64_t>(width) * bitCount + 31) & ~std::int64_t{31}) / 8;
}

// ValidateAlphaChannel over count BGRA pixels. alphaType comes in as the
// caller's current value; -1 skips the analysis (no alpha). Otherwise the
// result is 1 (no transparency: every alpha 0 or every alpha 255; with
// premultiply every alpha becomes 255), 7 (already premultiplied, pixels
// unchanged) or 6 (a transparent pixel with colour or a colour above its
// alpha; with premultiply the pixels are premultiplied). hasAlpha is false
// exactly for type 1.
void ValidateAlphaChannel(std::uint8_t* bgra, std::size_t count, bool premultiply, bool& hasAlpha,
                          int& alphaType);

}  // namespace imaging
