// The engine's own PNG encoder: picks the smallest fitting colour model
// (8-bit palette, 8-bit grey, RGB with an optional key colour, or RGBA),
// undoes the premultiplication, filters, and compresses with zlib.
#pragma once

#include <cstdint>
#include <vector>

namespace imaging::png {

// The source pixels: premultiplied BGRA, rows bottom-up, width x 4 bytes each.
struct BgraView {
  const std::uint8_t* bits = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool alpha = false;  // the image has transparency
};

// The colour model the encoder chose, for callers that want to know.
struct PngEncoding {
  std::uint8_t colourType = 0;
  std::int32_t key = -1;
};

// Encodes the image as PNG into output. False, with output emptied, when
// there is no image, no zlib, or any step fails (such as a colour above its
// alpha, which no straight colour could have produced).
bool encodePng(const BgraView& image, std::vector<std::uint8_t>& output, PngEncoding* chosen = nullptr);

}  // namespace imaging::png
