/*
 * Checks the bit count, the sizes, and that the pixel rows and the colour table lie inside data.
 * It then walks the stored rows in order, writing blue, green, red and a zero fourth byte per
 * pixel into the target at the same row index. Indexed pixels are looked up in the RGBQUAD table,
 * and 24 and 32 bits copy their bytes.
 */
#include "imaging/codecs/ico/DibPixels.h"

#include "imaging/load/ByteView.h"
#include "imaging/load/modParsers.h"

namespace imaging {

bool decodeDibPixels(std::span<const std::uint8_t> data, const DibLayout& layout, std::span<std::uint8_t> bottomUpBgra) {
  const int bits = layout.bitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (layout.width <= 0 || layout.height <= 0) return false;
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(AlignedScanWidth(bits, layout.width));
  const std::uint64_t width = static_cast<std::uint64_t>(layout.width);
  // The target must hold width x height four-byte pixels.
  if (bottomUpBgra.size() < width * static_cast<std::uint64_t>(layout.height) * 4) return false;
  // Stored rows are rowBytes apart, so height strides from pixelOffset must lie inside data.
  if (!fitsIn(data.size(), layout.pixelOffset, rowBytes * static_cast<std::uint64_t>(layout.height))) return false;

  const bool indexed = bits <= 8;
  const int paletteEntries = indexed ? layout.paletteEntries : 0;
  if (indexed && !fitsIn(data.size(), layout.paletteOffset, static_cast<std::uint64_t>(paletteEntries) * 4))
    return false;

  for (int y = 0; y < layout.height; ++y) {
    const std::uint8_t* row = data.data() + layout.pixelOffset + rowBytes * static_cast<std::uint64_t>(y);
    std::uint8_t* out = bottomUpBgra.data() + width * 4 * static_cast<std::uint64_t>(y);
    for (std::uint64_t x = 0; x < width; ++x, out += 4) {
      if (indexed) {
        const unsigned perByte = 8u / static_cast<unsigned>(bits);
        // Pixels fill each byte from its top bits: at 4 bits, x = 2 takes row[1] >> 4 and x = 3
        // takes row[1] with shift 0.
        const unsigned shift = 8u - static_cast<unsigned>(bits) * (1 + static_cast<unsigned>(x % perByte));
        const unsigned index = (row[x / perByte] >> shift) & ((1u << bits) - 1);
        // An index past the colour table draws black, as the platform does.
        if (static_cast<int>(index) < paletteEntries) {
          const std::uint8_t* colour = data.data() + layout.paletteOffset + index * 4;
          out[0] = colour[0];
          out[1] = colour[1];
          out[2] = colour[2];
        } else {
          out[0] = out[1] = out[2] = 0;
        }
        out[3] = 0;
      } else if (bits == 16) {
        // A little-endian word with blue in bits 0-4, green in 5-9 and red in 10-14; bit 15 is
        // ignored.
        const unsigned value = row[x * 2] | row[x * 2 + 1] << 8;
        out[0] = widenFiveBits(value & 0x1F);
        out[1] = widenFiveBits((value >> 5) & 0x1F);
        out[2] = widenFiveBits((value >> 10) & 0x1F);
        out[3] = 0;
      } else if (bits == 24) {
        out[0] = row[x * 3];
        out[1] = row[x * 3 + 1];
        out[2] = row[x * 3 + 2];
        out[3] = 0;
      } else {
        out[0] = row[x * 4];
        out[1] = row[x * 4 + 1];
        out[2] = row[x * 4 + 2];
        out[3] = 0;
      }
    }
  }
  return true;
}

}  // namespace imaging
