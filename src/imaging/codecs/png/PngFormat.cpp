// Header validation and geometry for the PNG codecs.
#include "imaging/codecs/png/PngFormat.h"

#include <limits>

namespace imaging::png {

unsigned PngHeader::channels() const {
  switch (colourType) {
    // Palette and grey images have one sample per pixel, as does any unknown type.
    case colourRgb: return 3;
    case colourGreyAlpha: return 2;
    case colourRgba: return 4;
    default: return 1;
  }
}

std::uint32_t PngHeader::passColumns(int pass) const {
  const auto& p = interlacePasses[pass];
  const auto w = static_cast<std::uint32_t>(width);
  // Counts columns at firstColumn + n * columnStep below width: width 10 in pass 1 (first column
  // 4, step 8) gives 10 / 8 = 1 and no extra, since 4 is not below 10 % 8 = 2.
  return w / p.columnStep + (p.firstColumn < w % p.columnStep ? 1 : 0);
}

std::uint32_t PngHeader::passRows(int pass) const {
  const auto& p = interlacePasses[pass];
  const auto h = static_cast<std::uint32_t>(height);
  // Counted as in passColumns, with height, firstRow and rowStep.
  return h / p.rowStep + (p.firstRow < h % p.rowStep ? 1 : 0);
}

bool isAllowedDepth(std::uint8_t colourType, std::uint8_t bitDepth) {
  switch (colourType) {
    case colourGrey: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case colourPalette: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    case colourRgb:
    case colourGreyAlpha:
    case colourRgba: return bitDepth == 8 || bitDepth == 16;
    default: return false;
  }
}

std::optional<PngHeader> parseHeader(const std::uint8_t* data, std::uint32_t length) {
  // Bytes past the 13th are ignored.
  if (length < 13) return std::nullopt;
  PngHeader header;
  header.width = static_cast<std::int32_t>(readBigEndian32(data));
  header.height = static_cast<std::int32_t>(readBigEndian32(data + 4));
  header.bitDepth = data[8];
  header.colourType = data[9];
  const std::uint8_t compression = data[10];
  const std::uint8_t filter = data[11];
  header.interlace = data[12];
  // Widths and heights of 2^31 or more turn negative in the cast and are refused here.
  if (header.width <= 0 || header.height <= 0) return std::nullopt;
  // Compression and filter method must be 0; interlace is 0 (none) or 1 (Adam7).
  if (compression != 0 || filter != 0 || header.interlace > 1) return std::nullopt;
  if (!isAllowedDepth(header.colourType, header.bitDepth)) return std::nullopt;
  return header;
}

std::optional<std::int32_t> expectedFilteredSize(const PngHeader& header) {
  // Widths and heights are below 2^31 and a pixel is at most 64 bits, so
  // 64-bit arithmetic cannot overflow before the 32-bit check.
  std::uint64_t total = 0;
  if (header.interlace == 0) {
    total = std::uint64_t(header.height) * (header.rowBytes(std::uint32_t(header.width)) + 1);
  } else {
    // Passes 0-6 only; the whole-image pass would count the image twice.
    for (int pass = 0; pass < wholeImagePass; ++pass) {
      // A pass without columns still counts one filter byte per row here;
      // the decoder never reads those bytes, it only makes the buffer roomier.
      const std::uint32_t columns = header.passColumns(pass);
      const std::uint32_t rows = header.passRows(pass);
      total += std::uint64_t(rows) * (header.rowBytes(columns) + 1);
    }
  }
  if (total > std::uint64_t(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  return static_cast<std::int32_t>(total);
}

std::uint64_t imageDataCeiling(const PngHeader& header) {
  const std::uint64_t rows = std::uint64_t(header.height) * (header.interlace != 0 ? 8 : 1);
  // Example: a non-interlaced 100 x 100 8-bit RGB image has 300-byte rows, so 100 * 301 * 4 +
  // 1048576 = 1168976 bytes.
  return rows * (header.rowBytes(std::uint32_t(header.width)) + 1) * 4 + (std::uint64_t{1} << 20);
}

std::uint64_t storedFilteredSize(const PngHeader& header) {
  if (header.interlace == 0)
    return std::uint64_t(header.height) * (header.rowBytes(std::uint32_t(header.width)) + 1);
  std::uint64_t total = 0;
  for (int pass = 0; pass < wholeImagePass; ++pass) {
    const std::uint32_t columns = header.passColumns(pass);
    const std::uint32_t rows = header.passRows(pass);
    // Passes without columns or rows store nothing and are skipped, unlike in
    // expectedFilteredSize.
    if (columns == 0 || rows == 0) continue;
    total += std::uint64_t(rows) * (header.rowBytes(columns) + 1);
  }
  return total;
}

}  // namespace imaging::png
