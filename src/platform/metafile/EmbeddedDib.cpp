/*
 * Turns a metafile's device-independent bitmap into an opaque RGB32 QImage. readLayout parses the
 * info header (the 12-byte core form or a 40 to 124 byte one) into a DibLayout and rejects
 * anything unsupported or over the pixel budget. decode then builds the colour table, either as
 * direct colours or as 16-bit indices into the caller's palette, and converts each stored row. The
 * two public entry points differ only in where the pixel rows are: a separate span, or packed
 * right after the colour table.
 */
#include "platform/metafile/EmbeddedDib.h"

#include "platform/metafile/ByteReader.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace platform::metafile {
namespace {

// The parsed header. tableOffset and headerSize differ from the stored size only for a 40-byte
// header with bit fields, where the three masks are counted as part of the header.
struct DibLayout {
  int width = 0;
  int height = 0;  // negative: rows top-down
  int bitCount = 0;
  std::uint32_t compression = 0;
  std::size_t headerSize = 0;
  std::size_t colorCount = 0;
  std::uint32_t masks[3] = {0, 0, 0};
  std::size_t tableOffset = 0;  // where the colour table starts
  bool core = false;            // 12-byte header, 3-byte colour entries
};

// Example: an 8-bit table of 256 colours takes 1024 bytes, 768 with a core header, or 512 when it
// holds palette indices.
std::size_t tableBytes(const DibLayout& layout, bool paletteIndices) {
  const std::size_t entry = paletteIndices ? 2 : (layout.core ? 3 : 4);
  return layout.colorCount * entry;
}

// Fills layout and returns true only for a supported, in-range bitmap. Only the header's bytes are
// read here; the colour table and rows are checked by the callers.
bool readLayout(const ByteReader& in, DibLayout& layout) {
  const auto size = in.u32(0);
  if (!size) return false;
  layout.headerSize = *size;
  if (*size == 12) {
    // The u16 reads below are dereferenced without checks because this guarantees all 12 bytes are
    // present.
    if (!in.has(0, 12)) return false;
    layout.core = true;
    layout.width = *in.u16(4);
    layout.height = static_cast<std::int16_t>(*in.u16(6));
    layout.bitCount = *in.u16(10);
  } else if (*size >= 40 && *size <= 124) {
    // The whole header has to be present, so the fixed-offset reads up to offset 36 below cannot
    // fail.
    if (!in.has(0, *size)) return false;
    layout.width = *in.i32(4);
    layout.height = *in.i32(8);
    layout.bitCount = *in.u16(14);
    layout.compression = *in.u32(16);
    const std::uint32_t used = *in.u32(32);
    // Only bitmaps of 8 bits or fewer have a colour table. A used count of 0 means the full
    // 2^bitCount entries, and a larger count is clamped to it: for 4 bits, 300 becomes 16.
    if (layout.bitCount <= 8) layout.colorCount = used ? std::min<std::uint32_t>(used, 1u << layout.bitCount) : 1u << layout.bitCount;
    if (layout.compression == 3) {
      // Bit fields: in the larger headers, or as three masks after a
      // 40-byte one.
      const std::size_t at = 40;
      // The masks sit at 40 in every long header, so 12 more bytes must be there even when the
      // stored header is only 40 bytes long.
      if (!in.has(at, 12)) return false;
      for (int i = 0; i < 3; ++i) layout.masks[i] = *in.u32(at + 4 * i);
      // With a 40-byte header the colour table starts after the masks, at 52.
      if (*size == 40) layout.headerSize = 52;
    }
  } else {
    return false;
  }
  layout.tableOffset = layout.headerSize;
  // INT32_MIN is refused because its absolute value does not fit in an int and would break
  // std::abs in decode.
  if (layout.width <= 0 || layout.height == 0 || layout.height == INT32_MIN) return false;
  const std::int64_t pixels = std::int64_t{layout.width} * std::llabs(std::int64_t{layout.height});
  // The product is in 64 bits, so even width 2^31-1 times height 2^31-1 cannot overflow before it
  // is compared.
  if (pixels > kMaxEmbeddedDibPixels) return false;
  switch (layout.bitCount) {
    // Palette and 24-bit formats are accepted only uncompressed, so run-length encoded bitmaps
    // fail here.
    case 1: case 4: case 8: case 24: return layout.compression == 0;
    case 16: case 32:
      if (layout.compression == 0) {
        if (layout.bitCount == 16) {
          // Uncompressed 16-bit pixels use 5-5-5 masks, and uncompressed 32-bit ones use 8-8-8
          // with the top byte ignored.
          layout.masks[0] = 0x7C00;
          layout.masks[1] = 0x03E0;
          layout.masks[2] = 0x001F;
        } else {
          layout.masks[0] = 0xFF0000;
          layout.masks[1] = 0x00FF00;
          layout.masks[2] = 0x0000FF;
        }
        return true;
      }
      // Any other compression, such as run-length or embedded formats, is rejected.
      return layout.compression == 3;
    default: return false;
  }
}

// A channel under a bit mask, scaled to 0..255.
int channel(std::uint32_t value, std::uint32_t mask) {
  // A zero mask gives 0 and keeps the shift and the division below away from a zero mask.
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  const std::uint32_t max = mask >> shift;
  // Scales the field's full range to 0..255. With mask 0x7C00: shift 10, max 31, so a field value
  // of 16 gives 16*255/31 = 131, and 31 gives 255.
  return static_cast<int>(((value & mask) >> shift) * 255u / max);
}

// table is the header reader; colour entries are read at tableOffset. The callers have already
// checked that the table fits, and the reads are bounded anyway.
QImage decode(const DibLayout& layout, const ByteReader& table, std::span<const std::uint8_t> bits,
              bool paletteIndices, const std::vector<QRgb>& palette) {
  std::vector<QRgb> colors(layout.colorCount, qRgb(0, 0, 0));
  for (std::size_t i = 0; i < layout.colorCount; ++i) {
    if (paletteIndices) {
      const auto index = table.u16(layout.tableOffset + i * 2);
      if (!index) return {};
      // An index past the end of the palette becomes black instead of failing.
      colors[i] = *index < palette.size() ? palette[*index] : qRgb(0, 0, 0);
    } else {
      const std::size_t entry = layout.core ? 3 : 4;
      const auto bytes = table.slice(layout.tableOffset + i * entry, 3);
      if (bytes.empty()) return {};
      // Table entries are stored blue, green, red, so the bytes are reversed. Only three bytes are
      // read, so the same code serves 3-byte core entries and 4-byte ones.
      colors[i] = qRgb(bytes[2], bytes[1], bytes[0]);
    }
  }
  const int rows = std::abs(layout.height);
  // Rows are padded to 4 bytes. Example: width 3 at 24 bits is 72 bits, (72+31)/32 = 3 words, so
  // 12 bytes.
  const std::size_t rowBytes = ((static_cast<std::size_t>(layout.width) * layout.bitCount + 31) / 32) * 4;
  // Comparing against size/rows instead of rowBytes*rows avoids overflowing the product. Every row
  // has to be complete, so the loop below never reads past bits.
  if (rows > 0 && rowBytes > bits.size() / static_cast<std::size_t>(rows)) return {};
  QImage image(layout.width, rows, QImage::Format_RGB32);
  if (image.isNull()) return {};
  for (int row = 0; row < rows; ++row) {
    const std::uint8_t* source = bits.data() + rowBytes * row;
    // Positive height means bottom-up storage, so the first stored row becomes the image's last
    // line.
    const int y = layout.height > 0 ? rows - 1 - row : row;
    auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < layout.width; ++x) {
      QRgb color = qRgb(0, 0, 0);
      switch (layout.bitCount) {
        case 1: case 4: case 8: {
          const std::size_t bit = static_cast<std::size_t>(x) * layout.bitCount;
          // The leftmost pixel is in the high bits. At 4 bits, x=2 gives bit 8, shift 4 (the high
          // nibble of byte 1); x=3 gives bit 12, shift 0 (the low nibble).
          const int shift = 8 - layout.bitCount - static_cast<int>(bit % 8);
          const std::size_t index = (source[bit / 8] >> shift) & ((1u << layout.bitCount) - 1);
          // An index past the colour table paints black.
          color = index < colors.size() ? colors[index] : qRgb(0, 0, 0);
          break;
        }
        case 16: {
          // 16-bit pixels are little-endian.
          const std::uint32_t value = source[x * 2] | (source[x * 2 + 1] << 8);
          color = qRgb(channel(value, layout.masks[0]), channel(value, layout.masks[1]), channel(value, layout.masks[2]));
          break;
        }
        case 24: color = qRgb(source[x * 3 + 2], source[x * 3 + 1], source[x * 3]); break;
        case 32: {
          const std::size_t at = static_cast<std::size_t>(x) * 4;
          const std::uint32_t value = source[at] | (source[at + 1] << 8) | (source[at + 2] << 16) |
                                      (static_cast<std::uint32_t>(source[at + 3]) << 24);
          color = qRgb(channel(value, layout.masks[0]), channel(value, layout.masks[1]), channel(value, layout.masks[2]));
          break;
        }
      }
      target[x] = color;
    }
  }
  return image;
}

}  // namespace

// header must hold both the info header and the colour table; bits holds only the rows, so the
// table is checked against header and not against bits.
QImage decodeEmbeddedDib(std::span<const std::uint8_t> header, std::span<const std::uint8_t> bits, bool paletteIndices,
                         const std::vector<QRgb>& palette, bool* bottomUp) {
  const ByteReader in(header);
  DibLayout layout;
  if (!readLayout(in, layout)) return {};
  // Written before the table check, so it can be set even when a null image is returned.
  if (bottomUp) *bottomUp = layout.height > 0;
  if (!in.has(layout.tableOffset, tableBytes(layout, paletteIndices))) return {};
  return decode(layout, in, bits, paletteIndices, palette);
}

// The rows start directly after the colour table. The zero-length has check only makes sure that
// offset is not past the end before subspan is called.
QImage decodePackedDib(std::span<const std::uint8_t> packed, bool paletteIndices, const std::vector<QRgb>& palette,
                       bool* bottomUp) {
  const ByteReader in(packed);
  DibLayout layout;
  if (!readLayout(in, layout)) return {};
  if (bottomUp) *bottomUp = layout.height > 0;
  const std::size_t bitsOffset = layout.tableOffset + tableBytes(layout, paletteIndices);
  if (!in.has(bitsOffset, 0)) return {};
  return decode(layout, in, packed.subspan(bitsOffset), paletteIndices, palette);
}

}  // namespace platform::metafile
