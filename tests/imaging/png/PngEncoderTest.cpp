// The encoder's colour model choices, its chunk layout and its failures.
#include "PngTestSupport.h"

#include "imaging/bridges/zlib/LocateZlib.h"
#include "imaging/codecs/png/PngEncoder.h"

#include <gtest/gtest.h>

namespace {

using namespace pngtest;
using imaging::png::BgraImage;
using imaging::png::encodePng;
using imaging::png::PngEncoding;

// An image from premultiplied 0xAARRGGBB words, top row first.
BgraImage makeImage(std::int32_t width, const std::vector<std::uint32_t>& pixels, bool alpha) {
  // Integer division drops any pixels past the last full row: six pixels at width 3 give two rows.
  const auto height = static_cast<std::int32_t>(pixels.size() / std::size_t(width));
  BgraImage image;
  image.InitializeDIB(width, height);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint32_t v = pixels[std::size_t(y * width + x)];
      // Stored rows run bottom-up, so top row y goes to stored row height-1-y, four bytes per
      // pixel.
      std::uint8_t* p = image.BitsPointer() + (std::size_t(height - 1 - y) * std::size_t(width) + std::size_t(x)) * 4;
      // Bytes are written low byte first, so the stored order is B, G, R, A: 0xFFFF0000 becomes
      // {0, 0, 255, 255}.
      p[0] = std::uint8_t(v);
      p[1] = std::uint8_t(v >> 8);
      p[2] = std::uint8_t(v >> 16);
      p[3] = std::uint8_t(v >> 24);
    }
  image.setAlpha(alpha);
  return image;
}

// Holds the encoder's result flag, its output bytes and the colour model it reports having chosen.
struct Encoded {
  bool ok = false;
  Bytes png;
  PngEncoding chosen;
};

Encoded encode(const BgraImage& image) {
  Encoded e;
  // The third argument receives the encoding the encoder picked, which the tests read back as
  // chosen.colourType.
  e.ok = encodePng({image.bits(), image.width(), image.height(), image.alpha()}, e.png, &e.chosen);
  return e;
}

// The filter-type byte of every row of the single IDAT.
std::vector<std::uint8_t> filterBytes(const Encoded& e, std::size_t rowBytes, std::size_t rows) {
  // Each row inflates to one filter byte plus rowBytes of samples, so the expected size is
  // (rowBytes + 1) * rows.
  const Bytes raw = zlibUncompress(*findChunk(e.png, "IDAT"), (rowBytes + 1) * rows);
  std::vector<std::uint8_t> filters;
  // raw.at throws rather than reading past the data if the stream inflated shorter than expected.
  for (std::size_t r = 0; r < rows; ++r) filters.push_back(raw.at(r * (rowBytes + 1)));
  return filters;
}

void expectSamePixelsAfterDecoding(const Encoded& e, const BgraImage& original) {
  const BgraImage back = decodeOwn(e.png);
  ASSERT_TRUE(back.hasImage());
  // Both sides are compared top row first, so the bottom-up storage of either image does not
  // matter.
  EXPECT_EQ(topDownPixels(back), topDownPixels(original));
}

// A gradient with more than 256 distinct values.
std::vector<std::uint32_t> manyColours(std::uint32_t alphaMask = 0xFF000000) {
  std::vector<std::uint32_t> pixels;
  // Masking i * 0x010203 to 24 bits gives 400 different colours, more than a palette can hold.
  for (std::uint32_t i = 0; i < 40 * 10; ++i) pixels.push_back(alphaMask | (i * 0x010203u & 0xFFFFFF));
  return pixels;
}

TEST(PngEncoder, ThreeOpaqueColoursMakeAnUnfilteredPalette) {
  // Three opaque colours over a 3 x 2 image.
  const auto image = makeImage(3, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000, 0xFF00FF00}, false);
  const auto e = encode(image);
  ASSERT_TRUE(e.ok);
  EXPECT_EQ(e.chosen.colourType, 3);
  EXPECT_EQ(*findChunk(e.png, "PLTE"), (Bytes{0, 0, 255, 0, 255, 0, 255, 0, 0}));  // blue, green, red
  EXPECT_FALSE(findChunk(e.png, "tRNS"));
  // At depth 8 a palette row holds one index byte per pixel, so 3 bytes, and both rows use filter
  // 0.
  EXPECT_EQ(filterBytes(e, 3, 2), (std::vector<std::uint8_t>{0, 0}));
  expectSamePixelsAfterDecoding(e, image);
}

TEST(PngEncoder, GreyWithTransparentAreasUsesAnUnusedGreyKey) {
  // The zeros are fully transparent pixels, since premultiplied colour under alpha 0 is zero.
  const auto image = makeImage(4, {0xFF000000, 0xFF323232, 0, 0xFFFFFFFF, 0, 0xFF000000, 0xFF020202, 0}, true);
  const auto e = encode(image);
  ASSERT_TRUE(e.ok);
  EXPECT_EQ(e.chosen.colourType, 0);
  EXPECT_EQ(*findChunk(e.png, "tRNS"), (Bytes{0, 1}));  // 0 is black and in use; 1 is free
  EXPECT_FALSE(findChunk(e.png, "PLTE"));
  expectSamePixelsAfterDecoding(e, image);
}

TEST(PngEncoder, SoftEdgesMakeRgbaWithPaethAndStraightColours) {
  auto pixels = manyColours();
  pixels[0] = 0x80402010;  // half transparent: straight colour 0x80, 0x40, 0x20
  const auto image = makeImage(40, pixels, true);
  const auto e = encode(image);
  ASSERT_TRUE(e.ok);
  EXPECT_EQ(e.chosen.colourType, 6);
  // An RGBA row is 40 * 4 = 160 bytes, and every row uses filter 4, Paeth.
  EXPECT_EQ(filterBytes(e, 160, 10), std::vector<std::uint8_t>(10, 4));
  const Bytes raw = zlibUncompress(*findChunk(e.png, "IDAT"), 161 * 10);
  // The first pixel of the first row: Paeth of a zero neighbourhood leaves it as is.
  EXPECT_EQ((Bytes(raw.begin() + 1, raw.begin() + 5)), (Bytes{0x80, 0x40, 0x20, 0x80}));
  expectSamePixelsAfterDecoding(e, image);
}

TEST(PngEncoder, OpaquePhotoIsRgbWithoutKey) {
  const auto image = makeImage(40, manyColours(), false);
  const auto e = encode(image);
  ASSERT_TRUE(e.ok);
  EXPECT_EQ(e.chosen.colourType, 2);
  EXPECT_FALSE(findChunk(e.png, "tRNS"));
  // An RGB row is 40 * 3 = 120 bytes.
  EXPECT_EQ(filterBytes(e, 120, 10), std::vector<std::uint8_t>(10, 4));
  expectSamePixelsAfterDecoding(e, image);
}

TEST(PngEncoder, OpaqueAndCutOutPixelsMakeRgbWithAKeyColour) {
  auto pixels = manyColours();
  // Every seventh pixel, starting at the first, becomes fully transparent.
  for (std::size_t i = 0; i < pixels.size(); i += 7) pixels[i] = 0;
  const auto image = makeImage(40, pixels, true);
  const auto e = encode(image);
  ASSERT_TRUE(e.ok);
  EXPECT_EQ(e.chosen.colourType, 2);
  const Bytes key = *findChunk(e.png, "tRNS");
  ASSERT_EQ(key.size(), 6u);
  // The 16-bit key has zero high bytes and the same low byte in all three samples, so it is a
  // grey.
  EXPECT_EQ(key, (Bytes{0, key[1], 0, key[1], 0, key[1]}));
  expectSamePixelsAfterDecoding(e, image);
}

TEST(PngEncoder, SemiTransparentPaletteEntriesComeFirst) {
  // Opaque red and blue, half-transparent green, fully transparent.
  const auto image = makeImage(2, {0xFFFF0000, 0xFF0000FF, 0x80008000, 0}, true);
  const auto e = encode(image);
  ASSERT_TRUE(e.ok);
  EXPECT_EQ(e.chosen.colourType, 3);
  // Ascending signed order: green (alpha 0x80 is negative) before the
  // transparent 0; opaque values from the last entry down: blue last, then red.
  EXPECT_EQ(*findChunk(e.png, "PLTE"), (Bytes{0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255}));
  // tRNS lists alpha only for the leading non-opaque entries; the opaque ones after them are left
  // out.
  EXPECT_EQ(*findChunk(e.png, "tRNS"), (Bytes{128, 0}));
  expectSamePixelsAfterDecoding(e, image);
}

TEST(PngEncoder, PartlyTransparentGreyGoesToThePalette) {
  // The same grey level at two alphas cannot be told apart by a single grey key.
  const auto image = makeImage(2, {0xFF101010, 0x40101010}, true);
  const auto e = encode(image);
  ASSERT_TRUE(e.ok);
  EXPECT_EQ(e.chosen.colourType, 3);
  expectSamePixelsAfterDecoding(e, image);
}

TEST(PngEncoder, FailuresEmptyTheOutput) {
  Bytes out{1, 2, 3};
  // An empty image fails and clears what was in the output.
  EXPECT_FALSE(encodePng({}, out));
  EXPECT_TRUE(out.empty());

  // A red of 255 under alpha 128 is not a valid premultiplied value, so encoding fails.
  const auto image = makeImage(2, {0xFF102030, 0x80FF0000}, true);  // red 255 above alpha 128
  out = {1, 2, 3};
  EXPECT_FALSE(encodePng({image.bits(), image.width(), image.height(), image.alpha()}, out));
  EXPECT_TRUE(out.empty());
  // One invalid pixel among many colours fails as well; out is already empty from the previous
  // call here.
  const auto many = makeImage(40, [] { auto p = manyColours(); p[5] = 0x10FF0000; return p; }(), true);
  EXPECT_FALSE(encodePng({many.bits(), many.width(), many.height(), many.alpha()}, out));
  EXPECT_TRUE(out.empty());

  // With zlib hidden even a valid one-pixel image fails, and the output is still cleared.
  imaging::zlib::ScopedZlibHidden hidden;
  const auto fine = makeImage(1, {0xFF000000}, false);
  out = {1, 2, 3};
  EXPECT_FALSE(encodePng({fine.bits(), fine.width(), fine.height(), fine.alpha()}, out));
  EXPECT_TRUE(out.empty());
}

TEST(PngEncoder, FileEndsWithIend) {
  const auto e = encode(makeImage(1, {0xFF123456}, false));
  ASSERT_TRUE(e.ok);
  ASSERT_GE(e.png.size(), 12u);
  // The last 12 bytes must be a zero length, the IEND type and that chunk's fixed CRC.
  EXPECT_EQ(Bytes(e.png.end() - 12, e.png.end()), (Bytes{0, 0, 0, 0, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82}));
  const Bytes header = *findChunk(e.png, "IHDR");
  // Width 1 and height 1 as big-endian words, depth 8 and colour type 3, so one opaque colour
  // becomes a palette, followed by three zero method bytes.
  EXPECT_EQ(header, (Bytes{0, 0, 0, 1, 0, 0, 0, 1, 8, 3, 0, 0, 0}));
}

}  // namespace
