// The device-independent bitmaps metafiles carry (in bit transfers and
// pattern brushes): an info header, a colour table and the pixel rows,
// decoded into an opaque QImage. Only what metafiles use is read: 1, 4, 8,
// 16, 24 and 32 bits per pixel, uncompressed or with bit fields.
#pragma once

#include <QImage>
#include <QRgb>

#include "core/PixelBudget.h"

#include <cstdint>
#include <span>
#include <vector>

namespace platform::metafile {

// Embedded bitmaps over the engine's pixel budget are skipped rather than
// decoded: a record can claim any size.
inline constexpr std::int64_t kMaxEmbeddedDibPixels = core::kPixelBudgetPixels;

// header: the info header and colour table; bits: the pixel rows.
// paletteIndices: the colour table holds 16-bit indices into palette (a
// transfer "with palette colours") instead of colours. A null image when
// the data is short, unsupported or over the pixel budget.
// bottomUp (when given) tells whether the rows were stored bottom-up.
QImage decodeEmbeddedDib(std::span<const std::uint8_t> header, std::span<const std::uint8_t> bits,
                         bool paletteIndices = false, const std::vector<QRgb>& palette = {}, bool* bottomUp = nullptr);

// A packed bitmap (header, colour table and rows in one block, as the
// Windows metafile records keep it).
QImage decodePackedDib(std::span<const std::uint8_t> packed, bool paletteIndices = false,
                       const std::vector<QRgb>& palette = {}, bool* bottomUp = nullptr);

}  // namespace platform::metafile
