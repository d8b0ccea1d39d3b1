#include "RowWriters.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/dib/AlphaAnalysis.h"

namespace imgtool {

namespace {

constexpr bool littleEndian = std::endian::native == std::endian::little;

// Straight colour of a premultiplied sample, as GetDIBbits computes it.
inline std::uint8_t straight(unsigned value, unsigned alpha) {
  return static_cast<std::uint8_t>(value * 255 / alpha);
}

void putInt32(std::uint8_t* at, std::int64_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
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
      const unsigned a = src[3];
      unsigned b = src[0], g = src[1], r = src[2];
      if (!premultiplied && a != 255) {
        if (a == 0) {
          b = g = r = 0;
        } else {
          b = straight(b, a);
          g = straight(g, a);
          r = straight(r, a);
        }
      }
      dst[0] = static_cast<std::uint8_t>(r);
      dst[1] = static_cast<std::uint8_t>(g);
      dst[2] = static_cast<std::uint8_t>(b);
      dst[3] = static_cast<std::uint8_t>(a);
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
  const std::int64_t imageBytes = rowLength * height;
  if (54 + imageBytes > INT32_MAX) return false;
  std::uint8_t header[54] = {};
  header[0] = 'B';
  header[1] = 'M';
  putInt32(header + 2, 54 + imageBytes);
  putInt32(header + 10, 54);
  putInt32(header + 14, 40);
  putInt32(header + 18, width);
  putInt32(header + 22, height);
  header[26] = 1;  // planes
  header[28] = static_cast<std::uint8_t>(bitCount);
  putInt32(header + 34, imageBytes);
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
      const unsigned a = src[3];
      unsigned b = src[0], g = src[1], r = src[2];
      if (a != 255) {
        if (a == 0) {
          b = g = r = 0;
        } else {
          b = straight(b, a);
          g = straight(g, a);
          r = straight(r, a);
        }
      }
      dst[0] = static_cast<std::uint8_t>(b);
      dst[1] = static_cast<std::uint8_t>(g);
      dst[2] = static_cast<std::uint8_t>(r);
    }
    sink.append(row.data(), row.size());
  }
  return sink.ok();
}

}  // namespace imgtool
