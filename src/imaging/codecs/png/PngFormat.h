// The PNG file layout both PNG codecs share: signature, chunk framing, header
// geometry and the interlace pass table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace imaging::png {

inline constexpr std::array<std::uint8_t, 8> pngSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Length (4), type (4), CRC (4) around the data of every chunk.
inline constexpr std::uint32_t chunkFraming = 12;

constexpr std::uint32_t chunkType(char a, char b, char c, char d) {
  return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
         (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}
inline constexpr std::uint32_t chunkIHDR = chunkType('I', 'H', 'D', 'R');
inline constexpr std::uint32_t chunkPLTE = chunkType('P', 'L', 'T', 'E');
inline constexpr std::uint32_t chunkTRNS = chunkType('t', 'R', 'N', 'S');
inline constexpr std::uint32_t chunkIDAT = chunkType('I', 'D', 'A', 'T');
inline constexpr std::uint32_t chunkIEND = chunkType('I', 'E', 'N', 'D');

inline std::uint32_t readBigEndian32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
inline void writeBigEndian32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24);
  p[1] = std::uint8_t(v >> 16);
  p[2] = std::uint8_t(v >> 8);
  p[3] = std::uint8_t(v);
}

enum PngColourType : std::uint8_t {
  colourGrey = 0,
  colourRgb = 2,
  colourPalette = 3,
  colourGreyAlpha = 4,
  colourRgba = 6,
};

// Adam7, plus an eighth pass that covers the whole image, so the same
// routines unfilter and expand interlaced and plain images.
struct InterlacePass {
  std::uint8_t firstRow, firstColumn, rowStep, columnStep;
};
inline constexpr std::array<InterlacePass, 8> interlacePasses{{
    {0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4}, {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}, {0, 0, 1, 1}}};
inline constexpr int wholeImagePass = 7;  // index of the eighth entry

// The IHDR values as the decoder keeps them.
struct PngHeader {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint8_t bitDepth = 0;
  std::uint8_t colourType = 0;
  std::uint8_t interlace = 0;

  unsigned channels() const;
  unsigned bitsPerPixel() const { return bitDepth * channels(); }
  // Bytes per complete pixel, at least 1: the distance of the "left" byte in filters.
  unsigned filterDistance() const { return bitsPerPixel() >= 8 ? bitsPerPixel() / 8 : 1; }
  std::uint64_t rowBytes(std::uint64_t pixels) const { return (pixels * bitsPerPixel() + 7) / 8; }
  std::uint32_t passColumns(int pass) const;
  std::uint32_t passRows(int pass) const;
};

// Whether the bit depth is allowed for the colour type (both known values).
bool isAllowedDepth(std::uint8_t colourType, std::uint8_t bitDepth);

// Parses and checks the 13 IHDR bytes; nullopt when any field is invalid.
std::optional<PngHeader> parseHeader(const std::uint8_t* data, std::uint32_t length);

// Bytes of filtered image data the header implies (filter bytes included),
// or nullopt when that does not fit a signed 32-bit integer.
std::optional<std::int32_t> expectedFilteredSize(const PngHeader& header);

// Bytes of filtered image data a complete file stores for the header: the
// rows of every pass that has pixels, each with its filter byte. Below
// expectedFilteredSize for interlaced images whose passes without columns
// store nothing. 64-bit, so any header's figure fits.
std::uint64_t storedFilteredSize(const PngHeader& header);

// The most zlib data the rows of a header can be stored in, the figure the
// route through Qt's reader uses too: four times the filtered rows (eight
// rows for each stored one when interlaced) and a megabyte. No encoder
// comes near it; data beyond it cannot change a decoded row.
std::uint64_t imageDataCeiling(const PngHeader& header);

}  // namespace imaging::png
