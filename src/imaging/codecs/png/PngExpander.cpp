// Pixel expansion: sample unpacking, transparency keys and premultiplication.
#include "imaging/codecs/png/PngExpander.h"

#include <bit>
#include <cstring>

namespace imaging::png {
namespace {

// Premultiplied BGRA as a little-endian word; alpha 0 stays all zero, as the
// fresh image already is.
inline std::uint32_t premultiplied(unsigned r, unsigned g, unsigned b, unsigned a) {
  // Any pixel with alpha 0 becomes 0, whatever its colour.
  if (a == 0) return 0;
  if (a != 255) {
    // Integer division rounds down: red 200 at alpha 128 becomes 25600 / 255 = 100.
    r = r * a / 255;
    g = g * a / 255;
    b = b * a / 255;
  }
  // Blue goes in the low byte and alpha in the high byte, so store lays the pixel out as B, G, R,
  // A.
  return b | (g << 8) | (r << 16) | (a << 24);
}

inline void store(std::uint8_t* pixel, std::uint32_t value) {
  // Bytes are taken from the low end, so memory holds the same order on any host.
  const std::uint8_t bytes[4] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                                 std::uint8_t(value >> 24)};
  std::memcpy(pixel, bytes, 4);
}

}  // namespace

void applyDefaultPalette(const PngHeader& header, PngColourInfo& colours) {
  if (header.colourType != colourGrey && header.colourType != colourPalette) return;
  if (!colours.palette.empty()) return;
  colours.palette.assign(256 * 3, 0);
  if (header.colourType == colourGrey && header.bitDepth <= 8) {
    const unsigned levels = (1u << header.bitDepth) - 1;
    // Grey levels spread evenly over 0-255: 2 bits give levels 3 and step 85, so 0, 85, 170, 255;
    // 8 bits give step 1.
    const unsigned step = 255 / levels;
    for (unsigned i = 1; i <= levels; ++i)
      std::memset(&colours.palette[i * 3], static_cast<int>(step * i), 3);
  } else if (header.colourType == colourPalette && header.bitDepth == 1) {
    // 1-bit palette images without PLTE get black for index 0 and white for index 1; the other
    // entries stay black.
    std::memset(&colours.palette[3], 0xFF, 3);
  }
}

PngExpander::PngExpander(const PngHeader& header, const PngColourInfo& colours, std::uint8_t* bits)
    : header_(header), colours_(colours), bits_(bits) {
  // Grey images of 1-8 bits are looked up through the palette table like palette images, one entry
  // per sample value.
  indexedMode_ = header.colourType == colourPalette || (header.colourType == colourGrey && header.bitDepth <= 8);
  if (!indexedMode_) return;
  // At most 256 entries, and no more than the palette holds; indices at or beyond this count make
  // row expansion fail.
  indexedCount_ = static_cast<unsigned>(std::min<std::size_t>(256, colours.palette.size() / 3));
  for (unsigned i = 0; i < indexedCount_; ++i) {
    const std::uint8_t* c = &colours.palette[i * 3];
    unsigned alpha = 255;
    if (header.colourType == colourGrey) {
      // For grey, the key is a sample value, so only the entry whose index equals it turns
      // transparent.
      if (colours.key >= 0 && static_cast<unsigned>(colours.key) == i) alpha = 0;
    } else if (colours.key != -1) {
      // A tRNS met before the header was read as another colour type may be
      // shorter than the palette; entries it does not cover stay opaque.
      alpha = i < colours.transparency.size() ? colours.transparency[i] : 255;
    }
    indexed_[i] = premultiplied(c[0], c[1], c[2], alpha);
  }
}

bool PngExpander::expandIndexedRow(const std::uint8_t* row, std::uint32_t columns, std::uint8_t* pixel,
                                   std::size_t step) {
  const unsigned depth = header_.bitDepth;
  if (depth == 8) {
    for (std::uint32_t k = 0; k < columns; ++k, pixel += step) {
      const unsigned index = row[k];
      // Pixels of this row before the bad index are already written.
      if (index >= indexedCount_) return false;
      store(pixel, indexed_[index]);
    }
    return true;
  }
  // Samples below 8 bits are packed from the most significant bit.
  const unsigned mask = (1u << depth) - 1;
  for (std::uint32_t k = 0; k < columns; ++k, pixel += step) {
    const std::size_t bit = std::size_t(k) * depth;
    // Example at depth 2, column 5: bit 10, byte 1, shifted right by 8 - 2 - 2 = 4, masked with 3.
    const unsigned index = (row[bit >> 3] >> (8 - depth - (bit & 7))) & mask;
    if (index >= indexedCount_) return false;
    store(pixel, indexed_[index]);
  }
  return true;
}

void PngExpander::expandDirectRow(const std::uint8_t* row, std::uint32_t columns, std::uint8_t* pixel,
                                  std::size_t step) {
  const bool wide = header_.bitDepth == 16;  // 16-bit samples: the high byte counts
  const std::int32_t key = colours_.key;
  const auto& trns = colours_.transparency;
  switch (header_.colourType) {
    case colourGrey: {  // 16-bit only; smaller depths are indexed
      const bool keyed = key != -1 && !trns.empty();
      // trns[0] is the high byte of the 16-bit grey key, and only high bytes are compared, so
      // every sample sharing that high byte turns transparent.
      const unsigned keyHigh = keyed ? trns[0] : 0;
      for (std::uint32_t k = 0; k < columns; ++k, pixel += step) {
        const unsigned v = row[k * 2];
        store(pixel, keyed && v == keyHigh ? 0 : premultiplied(v, v, v, 255));
      }
      break;
    }
    case colourRgb: {
      // The fast path needs adjacent pixels (step 4) and a little-endian host, as it copies a
      // native word whose low byte is blue.
      if (!wide && key == -1 && step == 4 && std::endian::native == std::endian::little) {
        // The common case, opaque 8-bit RGB without a key, one word per pixel.
        for (std::uint32_t k = 0; k < columns; ++k, pixel += 4, row += 3) {
          const std::uint32_t value = 0xFF000000u | (std::uint32_t{row[0]} << 16) | (std::uint32_t{row[1]} << 8) | row[2];
          std::memcpy(pixel, &value, 4);
        }
      } else if (!wide) {
        const bool keyed = key != -1;
        // An 8-bit RGB key is packed in key as red, green, blue from bit 16 down.
        const unsigned kr = (key >> 16) & 0xFF, kg = (key >> 8) & 0xFF, kb = key & 0xFF;
        for (std::uint32_t k = 0; k < columns; ++k, pixel += step, row += 3) {
          const unsigned r = row[0], g = row[1], b = row[2];
          store(pixel, keyed && r == kr && g == kg && b == kb ? 0 : premultiplied(r, g, b, 255));
        }
      } else {
        const bool keyed = key != -1 && trns.size() >= 6;
        // A 16-bit key is compared by the high bytes of its three samples, at tRNS offsets 0, 2
        // and 4.
        const unsigned kr = keyed ? trns[0] : 0, kg = keyed ? trns[2] : 0, kb = keyed ? trns[4] : 0;
        for (std::uint32_t k = 0; k < columns; ++k, pixel += step, row += 6) {
          const unsigned r = row[0], g = row[2], b = row[4];
          store(pixel, keyed && r == kr && g == kg && b == kb ? 0 : premultiplied(r, g, b, 255));
        }
      }
      break;
    }
    case colourGreyAlpha: {
      // Grey-alpha pixels are two bytes at 8 bits and four at 16, with alpha's high byte at offset
      // 2.
      const unsigned size = wide ? 4 : 2, alphaAt = wide ? 2 : 1;
      for (std::uint32_t k = 0; k < columns; ++k, pixel += step, row += size)
        store(pixel, premultiplied(row[0], row[0], row[0], row[alphaAt]));
      break;
    }
    case colourRgba: {
      if (!wide) {
        for (std::uint32_t k = 0; k < columns; ++k, pixel += step, row += 4)
          store(pixel, premultiplied(row[0], row[1], row[2], row[3]));
      } else {
        for (std::uint32_t k = 0; k < columns; ++k, pixel += step, row += 8)
          store(pixel, premultiplied(row[0], row[2], row[4], row[6]));
      }
      break;
    }
    // Other colour types write nothing, leaving the zeroed pixels.
    default: break;
  }
}

bool PngExpander::expandRow(int pass, std::uint32_t r, const std::uint8_t* row) {
  const auto& p = interlacePasses[pass];
  const std::uint32_t columns = header_.passColumns(pass);
  const std::size_t width = static_cast<std::size_t>(header_.width);
  const std::size_t height = static_cast<std::size_t>(header_.height);
  const std::size_t step = std::size_t(p.columnStep) * 4;
  const std::size_t y = p.firstRow + std::size_t(r) * p.rowStep;
  // Rows are stored bottom-up, so image row y sits at height - 1 - y; pass 1 (first column 4,
  // steps 8) with r = 2 gives y = 16, its first pixel at column 4 and 32 bytes between pixels.
  std::uint8_t* first = bits_ + ((height - 1 - y) * width + p.firstColumn) * 4;
  if (indexedMode_) return expandIndexedRow(row, columns, first, step);
  expandDirectRow(row, columns, first, step);
  return true;
}

bool PngExpander::expandRowTo(const std::uint8_t* row, std::uint8_t* pixels) {
  const auto columns = static_cast<std::uint32_t>(header_.width);
  // Pixels are written side by side, 4 bytes apart, not at their place in the image.
  if (indexedMode_) return expandIndexedRow(row, columns, pixels, 4);
  expandDirectRow(row, columns, pixels, 4);
  return true;
}

bool PngExpander::expandPass(int pass, const std::uint8_t* rows) {
  const std::uint32_t rowCount = header_.passRows(pass);
  const std::size_t rowBytes = header_.rowBytes(header_.passColumns(pass));
  for (std::uint32_t r = 0; r < rowCount; ++r)
    if (!expandRow(pass, r, rows + r * (rowBytes + 1) + 1)) return false;
  return true;
}

}  // namespace imaging::png
