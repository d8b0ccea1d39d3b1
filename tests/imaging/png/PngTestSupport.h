// Helpers the PNG tests share: building PNG files chunk by chunk (with zlib as
// the reference compressor and CRC), reading the PNG suite, and comparing
// decoded images.
#pragma once

#include "imaging/codecs/png/BgraImage.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pngtest {

using Bytes = std::vector<std::uint8_t>;

// Assembles a PNG: signature, then chunks appended in call order.
class PngBuilder {
 public:
  PngBuilder();
  // Appends a chunk with a correct CRC (or crcOverride when given).
  PngBuilder& chunk(const char* type, const Bytes& data);
  PngBuilder& chunkWithCrc(const char* type, const Bytes& data, std::uint32_t crc);
  PngBuilder& header(std::int32_t width, std::int32_t height, std::uint8_t depth, std::uint8_t colourType,
                     std::uint8_t interlace = 0);
  // One IDAT holding zlib's compression of the filtered rows.
  PngBuilder& imageData(const Bytes& filteredRows);
  PngBuilder& end();
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

Bytes zlibCompress(const Bytes& data, int level = 9);
Bytes zlibUncompress(const Bytes& data, std::size_t expectedSize);
// The data of the first chunk of that type ("IHDR"...), if the file has one.
std::optional<Bytes> findChunk(const Bytes& png, const char* type);
// Decodes with the own route into a fresh image (asserting it is PNG).
imaging::png::BgraImage decodeOwn(const Bytes& png);
std::uint32_t referenceCrc(const std::uint8_t* data, std::size_t length);

Bytes readFile(const std::filesystem::path& path);
// The test data folder (the PNG suite lives in pngsuite/ below it).
std::filesystem::path testDataDir();
// All integers of a JSON array file, in order.
std::vector<std::uint32_t> readJsonNumbers(const std::filesystem::path& path);

// Straight RGBA to the engine's premultiplied form (truncating, zero colour
// for zero alpha), as 0xAARRGGBB words top row first.
std::vector<std::uint32_t> premultiplyRgba(const std::vector<std::uint32_t>& rgba);
// The image's pixels as 0xAARRGGBB words, top row first.
std::vector<std::uint32_t> topDownPixels(const imaging::png::BgraImage& image);

}  // namespace pngtest
