#include "RowWriters.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/dib/AlphaAnalysis.h"
#include "imaging/dib/BitmapFileHeader.h"

namespace imgtool {

namespace {

constexpr bool littleEndian = std::endian::native == std::endian::little;

// Straight colour of a premultiplied sample, as GetDIBbits computes it.
inline std::uint8_t straight(unsigned value, unsigned alpha) {
  return static_cast<std::uint8_t>(value * 255 / alpha);
}

// One pixel's straight colours (b, g, r), as GetDIBbits gives them; a pixel
// of alpha 0 has no colour left.
struct Straight {
  unsigned b, g, r;
};
inline Straight straightPixel(const std::uint8_t* src) {
  const unsigned a = src[3];
  if (a == 255) return {src[0], src[1], src[2]};
  if (a == 0) return {0, 0, 0};
  return {straight(src[0], a), straight(src[1], a), straight(src[2], a)};
}

}  // namespace

bool writePam(const imaging::c32bppDIB& dib, FileSink& sink, bool premultiplied) {
  const gdi::Surface* surface = dib.surface();
  if (!surface) return false;
  const int width = dib.Width(), height = dib.Height();
  const std::string header = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                             "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  sink.append(header.data(), header.size());
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
  for (int y = 0; y < height && sink.ok(); ++y) {
    const std::uint8_t* src = surface->row(y);
    std::uint8_t* dst = row.data();
    for (int x = 0; x < width; ++x, src += 4, dst += 4) {
      std::uint32_t word;
      std::memcpy(&word, src, 4);
      if (littleEndian && ((word >> 24) == 255 || premultiplied)) {
        // Nothing to un-premultiply: swap blue and red within the word.
        word = (word & 0xFF00FF00u) | ((word >> 16) & 0xFFu) | ((word & 0xFFu) << 16);
        std::memcpy(dst, &word, 4);
        continue;
      }
      const Straight c = premultiplied ? Straight{src[0], src[1], src[2]} : straightPixel(src);
      dst[0] = static_cast<std::uint8_t>(c.r);
      dst[1] = static_cast<std::uint8_t>(c.g);
      dst[2] = static_cast<std::uint8_t>(c.b);
      dst[3] = src[3];
    }
    sink.append(row.data(), row.size());
  }
  return sink.ok();
}

bool writeBmp(const imaging::c32bppDIB& dib, FileSink& sink) {
  const gdi::Surface* surface = dib.surface();
  if (!surface) return false;
  const int width = dib.Width(), height = dib.Height();
  const int bitCount = dib.Alpha() ? 32 : 24;
  const std::int64_t rowLength = imaging::AlignedScanWidth(bitCount, width);
  const std::int64_t imageBytes = imaging::bitmapFileImageBytes(width, height, bitCount);
  std::uint8_t header[imaging::kBitmapFileHeaderBytes];
  if (!imaging::writeBitmapFileHeader(header, width, height, bitCount)) return false;
  sink.append(header, sizeof header);
  if (bitCount == 32) {
    // The stored rows are the file's rows, bottom row first and unpadded.
    sink.append(surface->bits(), static_cast<std::size_t>(imageBytes));
    return sink.ok();
  }
  // Bottom row first, as the format keeps them; the padding stays zero.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(rowLength), 0);
  for (int y = height - 1; y >= 0 && sink.ok(); --y) {
    const std::uint8_t* src = surface->row(y);
    std::uint8_t* dst = row.data();
    for (int x = 0; x < width; ++x, src += 4, dst += 3) {
      const Straight c = straightPixel(src);
      dst[0] = static_cast<std::uint8_t>(c.b);
      dst[1] = static_cast<std::uint8_t>(c.g);
      dst[2] = static_cast<std::uint8_t>(c.r);
    }
    sink.append(row.data(), row.size());
  }
  return sink.ok();
}

}  // namespace imgtool
