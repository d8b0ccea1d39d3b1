// Choosing the PNG colour model for an image and converting its pixels into
// that model's unfiltered rows (top row first).
#pragma once

#include "imaging/codecs/png/PngEncoder.h"

#include <cstdint>
#include <vector>

namespace imaging::png {

struct ConvertedImage {
  std::uint8_t colourType = 0;
  std::int32_t key = -1;               // grey level, or v of the key colour (v, v, v)
  std::vector<std::uint8_t> palette;   // red, green, blue per entry (colour type 3)
  std::vector<std::uint8_t> transparency;  // tRNS data for colour type 3
  std::vector<std::uint8_t> pixels;    // rows top first, rowBytes each, no filter bytes
  std::size_t rowBytes = 0;
};

// The straight colour for a premultiplied one: the smallest value that
// premultiplies back to it, so a saved image decodes to the same pixels.
// Fails (returns false) when the colour is above its alpha.
bool unpremultiply(unsigned colour, unsigned alpha, std::uint8_t& straight);

enum class PaletteAttempt { converted, notApplicable, failed };

// The palette attempt: colour types 3 or 0. notApplicable when the image has
// more than 256 distinct pixel values or the grey route cannot express it;
// failed on a colour above its alpha.
PaletteAttempt convertToPalette(const BgraView& image, ConvertedImage& out);
// The true-colour conversion: colour types 2 or 6. False on a colour above its alpha.
bool convertToTrueColour(const BgraView& image, ConvertedImage& out);

}  // namespace imaging::png
