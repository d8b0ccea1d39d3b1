// PNG encoding: colour model, filters, one IDAT through zlib, chunk framing.
#include "imaging/codecs/png/PngEncoder.h"

#include "imaging/bridges/zlib/ZlibBridge.h"
#include "imaging/codecs/png/PngColourModel.h"
#include "imaging/codecs/png/PngFormat.h"
#include "imaging/codecs/png/PngUnfilter.h"

#include <cstring>

namespace imaging::png {
namespace {

// Appends one chunk: length, type, data, CRC over type and data.
void appendChunk(std::vector<std::uint8_t>& output, zlib::ZlibBridge& zlib, std::uint32_t type,
                 const std::uint8_t* data, std::size_t length) {
  // The chunk goes after whatever output already holds; the buffer is resized before `at` is
  // taken, since a later resize could move it.
  const std::size_t start = output.size();
  output.resize(start + chunkFraming + length);  // grown once per chunk
  std::uint8_t* at = output.data() + start;
  writeBigEndian32(at, static_cast<std::uint32_t>(length));
  writeBigEndian32(at + 4, type);
  if (length) std::memcpy(at + 8, data, length);
  // The CRC runs over length + 4 bytes starting at the type field, so it covers type and data but
  // not the length; for IEND it covers just the four type bytes.
  writeBigEndian32(at + 8 + length, zlib.ZlibCrc32(at + 4, static_cast<unsigned long>(length + 4)));
}

// Filtered rows, top first: None for one byte per pixel, Paeth otherwise.
std::vector<std::uint8_t> filterRows(const ConvertedImage& image, std::int32_t height) {
  const std::size_t rowBytes = image.rowBytes;
  // Each row gets one filter byte in front: height rows of rowBytes + 1 bytes.
  std::vector<std::uint8_t> filtered((rowBytes + 1) * std::size_t(height));
  const bool paeth = image.colourType == colourRgb || image.colourType == colourRgba;
  // Bytes per pixel, the distance back to the left and upper-left neighbours that the Paeth
  // predictor uses.
  const std::size_t distance = image.colourType == colourRgba ? 4 : image.colourType == colourRgb ? 3 : 1;
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = image.pixels.data() + std::size_t(y) * rowBytes;
    const std::uint8_t* up = y > 0 ? row - rowBytes : nullptr;  // zeros above the first row
    std::uint8_t* target = filtered.data() + std::size_t(y) * (rowBytes + 1);
    if (!paeth) {
      target[0] = 0;
      std::memcpy(target + 1, row, rowBytes);
      continue;
    }
    // Filter type 4 is Paeth; the branch above writes type 0, None, and copies the row unchanged.
    target[0] = 4;
    for (std::size_t i = 0; i < rowBytes; ++i) {
      const int left = i >= distance ? row[i - distance] : 0;
      const int above = up ? up[i] : 0;
      const int upperLeft = up && i >= distance ? up[i - distance] : 0;
      // The difference wraps modulo 256: a sample of 10 with a prediction of 200 stores 66.
      target[1 + i] = static_cast<std::uint8_t>(row[i] - paethPredictor(left, above, upperLeft));
    }
  }
  return filtered;
}

bool encodeConverted(const ConvertedImage& image, const BgraView& source, zlib::ZlibBridge& zlib,
                     std::vector<std::uint8_t>& output) {
  // Replaces anything output held with the 8-byte signature.
  output.assign(pngSignature.begin(), pngSignature.end());

  std::uint8_t header[13] = {};
  writeBigEndian32(header, static_cast<std::uint32_t>(source.width));
  writeBigEndian32(header + 4, static_cast<std::uint32_t>(source.height));
  // Bit depth 8 for every colour model; compression, filter method and interlace stay 0 from the
  // zeroed array, so the image is written without interlacing.
  header[8] = 8;
  header[9] = image.colourType;
  appendChunk(output, zlib, chunkIHDR, header, sizeof header);

  if (image.colourType == colourPalette) appendChunk(output, zlib, chunkPLTE, image.palette.data(), image.palette.size());
  if (image.key != -1) {
    // Only the low byte of the key is kept; the grey and RGB tRNS fields are 16-bit big-endian,
    // written here as a zero high byte and v, with the same v for red, green and blue.
    const auto v = static_cast<std::uint8_t>(image.key);
    if (image.colourType == colourPalette) {
      appendChunk(output, zlib, chunkTRNS, image.transparency.data(), image.transparency.size());
    } else if (image.colourType == colourGrey) {
      const std::uint8_t grey[2] = {0, v};
      appendChunk(output, zlib, chunkTRNS, grey, sizeof grey);
    } else if (image.colourType == colourRgb) {
      const std::uint8_t rgb[6] = {0, v, 0, v, 0, v};
      appendChunk(output, zlib, chunkTRNS, rgb, sizeof rgb);
    }
  }

  const auto filtered = filterRows(image, source.height);
  // Room for incompressible data: 1 % plus 12 bytes more than the input.
  const std::size_t capacity = filtered.size() + (filtered.size() + 50) / 100 + 12;
  std::vector<std::uint8_t> compressed(capacity);
  // Starts as the buffer capacity; the IDAT takes the length it holds after ZlibCompress returns.
  unsigned long compressedLength = capacity;
  if (!zlib.ZlibCompress(compressed.data(), compressedLength, filtered.data(), filtered.size())) return false;
  appendChunk(output, zlib, chunkIDAT, compressed.data(), compressedLength);
  appendChunk(output, zlib, chunkIEND, nullptr, 0);
  return true;
}

}  // namespace

bool encodePng(const BgraView& image, std::vector<std::uint8_t>& output, PngEncoding* chosen) {
  output.clear();
  // Output is already empty here, so every early false leaves it empty.
  if (!image.bits || image.width <= 0 || image.height <= 0) return false;
  zlib::ZlibBridge zlib;
  if (!zlib.start()) return false;

  ConvertedImage converted;
  const auto attempt = convertToPalette(image, converted);
  if (attempt == PaletteAttempt::failed) return false;
  // A palette attempt that does not apply is followed by a fresh ConvertedImage, so nothing it set
  // carries into the true-colour conversion.
  if (attempt == PaletteAttempt::notApplicable) {
    converted = ConvertedImage{};
    if (!convertToTrueColour(image, converted)) return false;
  }
  if (!encodeConverted(converted, image, zlib, output)) {
    // Chunks already appended are dropped, so a failure returns an empty output.
    output.clear();
    return false;
  }
  if (chosen) *chosen = {converted.colourType, converted.key};
  return true;
}

}  // namespace imaging::png
