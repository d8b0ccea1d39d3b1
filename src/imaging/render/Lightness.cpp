/*
 * Moves the colour channels of visible premultiplied pixels toward their alpha (lighten) or toward
 * zero (darken) by an amount scaled by alpha, either in place or on a fresh copy of a grid.
 */
#include "imaging/render/Lightness.h"

#include <algorithm>

#include "core/Numbers.h"

namespace imaging {

void adjustLightness(std::uint32_t* pixels, std::size_t count, float offset) {
  const float level = offset / 100.0f * 255.0f;
  // A zero offset returns before the table is built and leaves every pixel as it was.
  if (level == 0.0f) return;
  // Every alpha gives the same delta, so the 255 possible deltas are worked
  // out once instead of per pixel.
  int deltaFor[256];
  for (int a = 0; a < 256; ++a)
    deltaFor[a] = static_cast<int>(core::roundHalfEven(static_cast<double>(static_cast<float>(a) * level))) / 255;
  const bool lighten = level > 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t p = pixels[i];
    const int a = alphaOf(p);
    if (a == 0) continue;
    const int d = deltaFor[a];
    // Capping at a keeps each channel no larger than alpha, as premultiplied pixels require.
    auto shift = [&](int c) { return lighten ? std::min(c + d, a) : std::max(c + d, 0); };
    pixels[i] = packPixel(a, shift(redOf(p)), shift(greenOf(p)), shift(blueOf(p)));
  }
}

WorkBuffer adjustedCopy(PixelView source, float offset) {
  WorkBuffer out = WorkBuffer::create(source.width, source.height);
  // An empty buffer comes from a non-positive size and is returned without adjustment.
  if (out.empty()) return out;
  std::copy(source.pixels, source.pixels + out.pixels.size(), out.pixels.begin());
  adjustLightness(out.pixels.data(), out.pixels.size(), offset);
  return out;
}

}  // namespace imaging
