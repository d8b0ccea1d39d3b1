// The own blend: premultiplied source pixels over a target row, with a
// constant blend factor K (0..255) and optional grey scale. Targets are
// 24-bit rows (a work section read from a device context) or 32-bit rows of
// a host DIB, whose alpha is blended too.
#pragma once

#include <cstdint>

#include "imaging/render/GrayScale.h"

namespace imaging {

// Blends count source pixels onto target (3 or 4 bytes per pixel). Pixels
// with alpha 0 are skipped. grey is null for colour. Integer arithmetic,
// every division truncating:
//   K < 255:  u = 255 - K a / 255;  d = (u d + K s) / 255
//   K = 255:  a = 255 copies; else  d = (255 - a) d / 255 + s
// With grey, s is the grey level for blue, green and red (alpha stays a),
// and an opaque pixel at K = 255 gives the unmasked rounded weighted sum.
void blendRow(const std::uint32_t* source, std::uint8_t* target, int count, int targetBytesPerPixel,
              int k, const GrayWeights* grey);

}  // namespace imaging
