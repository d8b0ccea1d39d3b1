/*
 * Test helpers for the PNG tests. PngBuilder appends each chunk to a byte buffer that already
 * holds the signature, in the order the calls are made, so a valid file needs header first and end
 * last. zlib does the compression and the CRC. The suite readers load raw files and JSON reference
 * numbers, and premultiplyRgba and topDownPixels turn the expected and the decoded images into the
 * same packed 0xAARRGGBB words for comparison.
 */
#include "PngTestSupport.h"

#include "imaging/codecs/png/PngFormat.h"
#include "imaging/codecs/png/PngStreamLoader.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace pngtest {

// Starting with the signature puts the first chunk at offset 8, which is where findChunk begins
// its scan.
PngBuilder::PngBuilder() : bytes_(imaging::png::pngSignature.begin(), imaging::png::pngSignature.end()) {}

PngBuilder& PngBuilder::chunk(const char* type, const Bytes& data) {
  // The CRC covers the four type bytes followed by the data, but not the length, so the type is
  // put in front before hashing.
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  return chunkWithCrc(type, data, referenceCrc(typed.data(), typed.size()));
}

// The crc is written as given, so a test can store a wrong one to exercise CRC checking.
PngBuilder& PngBuilder::chunkWithCrc(const char* type, const Bytes& data, std::uint32_t crc) {
  std::uint8_t word[4];
  imaging::png::writeBigEndian32(word, static_cast<std::uint32_t>(data.size()));
  bytes_.insert(bytes_.end(), word, word + 4);
  bytes_.insert(bytes_.end(), type, type + 4);
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  imaging::png::writeBigEndian32(word, crc);
  bytes_.insert(bytes_.end(), word, word + 4);
  return *this;
}

PngBuilder& PngBuilder::header(std::int32_t width, std::int32_t height, std::uint8_t depth, std::uint8_t colourType,
                               std::uint8_t interlace) {
  // IHDR data is 13 bytes; bytes 10 and 11 (compression and filter method) stay zero.
  Bytes data(13);
  imaging::png::writeBigEndian32(&data[0], static_cast<std::uint32_t>(width));
  imaging::png::writeBigEndian32(&data[4], static_cast<std::uint32_t>(height));
  data[8] = depth;
  data[9] = colourType;
  data[12] = interlace;
  return chunk("IHDR", data);
}

PngBuilder& PngBuilder::imageData(const Bytes& filteredRows) { return chunk("IDAT", zlibCompress(filteredRows)); }

PngBuilder& PngBuilder::end() { return chunk("IEND", {}); }

Bytes zlibCompress(const Bytes& data, int level) {
  // compressBound gives the worst-case size, compress2 lowers size to the bytes it actually wrote,
  // and resize trims the buffer to that.
  uLongf size = compressBound(data.size());
  Bytes out(size);
  compress2(out.data(), &size, data.data(), data.size(), level);
  out.resize(size);
  return out;
}

Bytes zlibUncompress(const Bytes& data, std::size_t expectedSize) {
  // The spare byte lets output one byte too long come back with that length; anything longer fails
  // with Z_BUF_ERROR and gives an empty result.
  Bytes out(expectedSize + 1);
  uLongf size = out.size();
  if (uncompress(out.data(), &size, data.data(), data.size()) != Z_OK) return {};
  out.resize(size);
  return out;
}

std::optional<Bytes> findChunk(const Bytes& png, const char* type) {
  const std::uint32_t wanted = imaging::png::chunkType(type[0], type[1], type[2], type[3]);
  // Each chunk takes 12 bytes plus its data. For example, IHDR at offset 8 with length 13 puts the
  // next chunk at 33. A length that runs past the end stops the scan.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = imaging::png::readBigEndian32(&png[at]);
    if (at + 12 + length > png.size()) break;
    if (imaging::png::readBigEndian32(&png[at + 4]) == wanted)
      return Bytes(png.begin() + long(at + 8), png.begin() + long(at + 8 + length));
    at += 12 + length;
  }
  return std::nullopt;
}

imaging::png::BgraImage decodeOwn(const Bytes& png) {
  imaging::png::BgraImage image;
  imaging::png::loadPngStream(png, image);
  return image;
}

std::uint32_t referenceCrc(const std::uint8_t* data, std::size_t length) {
  return static_cast<std::uint32_t>(crc32(0, data, static_cast<uInt>(length)));
}

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path testDataDir() {
  // The suite ships inside the checkout; VELMORA_TESTDATA_DIR in the
  // environment may point a run at another copy.
  const char* overridden = std::getenv("VELMORA_TESTDATA_DIR");
  // An empty variable counts as unset and falls back to the built-in path.
  if (overridden && *overridden) return overridden;
  return VELMORA_TESTDATA_DIR;
}

// Only digits count, so signs and decimal points just split numbers: "-1.5" gives 1 and 5. Values
// wrap modulo 2^32.
std::vector<std::uint32_t> readJsonNumbers(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::uint32_t> numbers;
  std::uint32_t value = 0;
  bool inNumber = false;
  for (char c; in.get(c);) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      inNumber = true;
    } else if (inNumber) {
      numbers.push_back(value);
      value = 0;
      inNumber = false;
    }
  }
  // Keeps a number that ends the file without a delimiter after it.
  if (inNumber) numbers.push_back(value);
  return numbers;
}

std::vector<std::uint32_t> premultiplyRgba(const std::vector<std::uint32_t>& rgba) {
  std::vector<std::uint32_t> out;
  // One to three values left over at the end, too few for a pixel, are dropped.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    std::uint32_t r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
    const std::uint32_t a = rgba[i + 3];
    if (a == 0) r = g = b = 0;
    // Truncating: r=200 at a=128 gives 25600/255 = 100. Alpha 255 keeps the colour unchanged.
    if (a != 0 && a != 255) {
      r = r * a / 255;
      g = g * a / 255;
      b = b * a / 255;
    }
    out.push_back(b | (g << 8) | (r << 16) | (a << 24));
  }
  return out;
}

std::vector<std::uint32_t> topDownPixels(const imaging::png::BgraImage& image) {
  std::vector<std::uint32_t> out;
  // Words come in row order, y = 0 first, in whatever form image.pixel returns them.
  for (std::int32_t y = 0; y < image.height(); ++y)
    for (std::int32_t x = 0; x < image.width(); ++x) out.push_back(image.pixel(x, y));
  return out;
}

}  // namespace pngtest
