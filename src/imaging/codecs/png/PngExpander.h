// Turns unfiltered PNG rows of one pass into premultiplied BGRA pixels of a
// bottom-up 32-bit image, applying palettes and transparency keys.
#pragma once

#include "imaging/codecs/png/PngFormat.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace imaging::png {

// Palette and transparency as the chunk walk left them.
struct PngColourInfo {
  std::vector<std::uint8_t> palette;       // PLTE bytes or the default palette
  std::vector<std::uint8_t> transparency;  // tRNS bytes (palette: extended to 256)
  std::int32_t key = -1;                   // -1: no transparency
};

// Fills in the default palette for grey and palette images without PLTE.
void applyDefaultPalette(const PngHeader& header, PngColourInfo& colours);

class PngExpander {
 public:
  // bits: the zeroed target, width x height x 4 bytes, bottom row first.
  PngExpander(const PngHeader& header, const PngColourInfo& colours, std::uint8_t* bits);

  // Expands the `rows` unfiltered rows of `pass` (each with its filter byte in
  // front). False when a palette index lies beyond the palette.
  bool expandPass(int pass, const std::uint8_t* rows);
  // Expands row r of the pass alone; row points at its bytes after the filter byte.
  bool expandRow(int pass, std::uint32_t r, const std::uint8_t* row);
  // Expands one row of a non-interlaced image to the given pixels (width x 4
  // bytes) instead of its place in the image.
  bool expandRowTo(const std::uint8_t* row, std::uint8_t* pixels);

 private:
  bool expandIndexedRow(const std::uint8_t* row, std::uint32_t columns, std::uint8_t* firstPixel, std::size_t step);
  void expandDirectRow(const std::uint8_t* row, std::uint32_t columns, std::uint8_t* firstPixel, std::size_t step);

  const PngHeader& header_;
  const PngColourInfo& colours_;
  std::uint8_t* bits_;
  // Grey images of 1-8 bits and palette images: the finished pixel per sample value.
  std::array<std::uint32_t, 256> indexed_{};
  unsigned indexedCount_ = 0;
  bool indexedMode_ = false;
};

}  // namespace imaging::png
