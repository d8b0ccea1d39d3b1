/*
 * Builds the two benchmark pictures pixel by pixel and turns a PNG file into the inputs that the
 * inflate benchmarks need. Each picture is drawn into a benchSize-square BGRA image through put,
 * which flips rows and clamps channels, and is then marked opaque. encodeWithEngine gives the PNG
 * file, imageDataStream joins its IDAT payloads into one zlib stream, and filteredSize reads IHDR
 * to tell how many bytes that stream inflates to. A fixed seed keeps the photo's noise identical
 * from run to run.
 */
#include "BenchImages.h"

#include "imaging/codecs/png/PngEncoder.h"
#include "imaging/codecs/png/PngFormat.h"

#include <cmath>
#include <random>

namespace pngbench {
namespace {

void put(imaging::png::BgraImage& image, std::int32_t x, std::int32_t y, int r, int g, int b) {
  // Noise and texture can push a channel past the byte range, so 300 becomes 255 and -4 becomes 0.
  auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  // Rows are stored bottom-up, so y = 0 lands in the last row in memory. The stride comes from
  // benchSize, not from the image, so put only suits benchSize-square images; bytes go B, G, R, A.
  std::uint8_t* p = image.BitsPointer() + (std::size_t(benchSize - 1 - y) * benchSize + std::size_t(x)) * 4;
  p[0] = clamp(b);
  p[1] = clamp(g);
  p[2] = clamp(r);
  p[3] = 255;
}

}  // namespace

imaging::png::BgraImage photoLikeImage() {
  imaging::png::BgraImage image;
  image.InitializeDIB(benchSize, benchSize);
  std::mt19937 random(2048);
  std::normal_distribution<float> noise(0.0f, 3.0f);
  for (std::int32_t y = 0; y < benchSize; ++y)
    for (std::int32_t x = 0; x < benchSize; ++x) {
      const float fx = float(x) / benchSize, fy = float(y) / benchSize;
      // Sky-like gradient, a few soft blobs, and texture.
      const float blob = std::exp(-((fx - 0.3f) * (fx - 0.3f) + (fy - 0.6f) * (fy - 0.6f)) * 18.0f);
      const float texture = std::sin(fx * 90.0f + std::sin(fy * 31.0f) * 3.0f) * 12.0f;
      const float r = 60 + 120 * fy + 90 * blob + texture + noise(random);
      const float g = 90 + 80 * fx + 40 * blob - texture * 0.5f + noise(random);
      const float b = 200 - 110 * fy + 20 * std::sin(fx * 7.0f) + noise(random);
      put(image, x, y, int(r), int(g), int(b));
    }
  image.setAlpha(false);
  return image;
}

imaging::png::BgraImage flatColourImage() {
  imaging::png::BgraImage image;
  image.InitializeDIB(benchSize, benchSize);
  static const int palette[6][3] = {{255, 255, 255}, {30, 60, 200}, {220, 40, 40}, {40, 160, 60}, {250, 200, 0}, {20, 20, 20}};
  for (std::int32_t y = 0; y < benchSize; ++y)
    for (std::int32_t x = 0; x < benchSize; ++x) {
      int index = 0;  // white background with boxes, bands and a circle
      // Tiles of 256 whose (column + row) % 3 is 0 get a box inset 25 pixels, coloured by column:
      // x = 600, y = 300 gives tiles 2 and 1, sum 3, insets 88 and 44, so index 1 + 2 = 3.
      if ((x / 256 + y / 256) % 3 == 0 && x % 256 > 24 && y % 256 > 24) index = 1 + (x / 256) % 3;
      // Drawn after the boxes, so the yellow band covers them; the circle below covers both.
      if (y > 900 && y < 980) index = 4;
      const int dx = x - 1400, dy = y - 1300;
      if (dx * dx + dy * dy < 300 * 300) index = 5;
      put(image, x, y, palette[index][0], palette[index][1], palette[index][2]);
    }
  image.setAlpha(false);
  return image;
}

std::vector<std::uint8_t> encodeWithEngine(const imaging::png::BgraImage& image) {
  std::vector<std::uint8_t> png;
  imaging::png::encodePng({image.bits(), image.width(), image.height(), image.alpha()}, png);
  return png;
}

std::vector<std::uint8_t> imageDataStream(const std::vector<std::uint8_t>& png) {
  std::vector<std::uint8_t> stream;
  // Skips the 8-byte signature; each chunk spans 12 + length bytes (length, type, data, CRC), and
  // fewer than 12 remaining bytes ends the walk.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = imaging::png::readBigEndian32(&png[at]);
    if (imaging::png::readBigEndian32(&png[at + 4]) == imaging::png::chunkIDAT)
      stream.insert(stream.end(), png.begin() + long(at + 8), png.begin() + long(at + 8 + length));
    at += 12 + length;
  }
  return stream;
}

std::size_t filteredSize(const std::vector<std::uint8_t>& png) {
  // Byte 16 is where the first chunk's data begins (8 signature, 4 length, 4 type), which PNG
  // requires to be the 13-byte IHDR; an unparsable header yields 0.
  const auto header = imaging::png::parseHeader(&png[16], 13);
  return header ? static_cast<std::size_t>(*imaging::png::expectedFilteredSize(*header)) : 0;
}

}  // namespace pngbench
