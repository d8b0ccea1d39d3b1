// The blurred silhouette behind an image: a box blur of its alpha with
// running sums, so each output pixel costs the same whatever the depth.
#pragma once

#include <cstdint>

#include "imaging/render/PixelGrid.h"

namespace imaging {

// out is (width + 2 blur) x (height + 2 blur), bottom-up. Output pixel (x, y)
// (memory coordinates) takes the sum of the source alphas in columns
// x - 2 blur .. x and memory rows y - 2 blur .. y that lie in the source,
// divided by (2 blur + 1)^2; its colour is red, green and blue premultiplied
// by that alpha (the plain colour at 255). blur must be 0..10.
void dropShadowInto(PixelView source, int blur, int red, int green, int blue, std::uint32_t* out);

}  // namespace imaging
