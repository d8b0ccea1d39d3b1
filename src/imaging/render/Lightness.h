// The lightness offset: a percentage (-100..100) added to every visible
// pixel in proportion to its alpha, so premultiplied colours stay valid.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/render/PixelGrid.h"

namespace imaging {

// Applies the offset in place: level = offset / 100 x 255 (single), and each
// pixel with alpha a > 0 gets delta = round(a x level) / 255 (truncated)
// added to blue, green and red, capped at a when lightening and at 0 when
// darkening. Alpha and transparent pixels stay.
void adjustLightness(std::uint32_t* pixels, std::size_t count, float offset);

// A lightened copy of a whole grid.
WorkBuffer adjustedCopy(PixelView source, float offset);

}  // namespace imaging
