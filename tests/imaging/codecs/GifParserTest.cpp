/*
 * Exercises cGIFparser::LoadStream on GIFs built by fixtures::gifFile from a GifLayout: colour
 * tables, transparency, extensions, several frames, damaged or non-GIF data, and data at an offset
 * inside a larger buffer. Its return value says whether the data was taken as a GIF, not whether
 * an image came out, so cases also check hasImage. singleFrame exposes the one-frame file the
 * parser rebuilds from the first frame.
 */
#include "imaging/codecs/gif/cGIFparser.h"

#include "ImageFixtures.h"
#include "imaging/dib/ImageType.h"
#include "imaging/load/PixelDib.h"

#include <gtest/gtest.h>

namespace {

using fixtures::GifFrame;
using fixtures::GifLayout;
using imaging::cGIFparser;
using imaging::PixelDib;

// Builds a frame of the given size with every other GifFrame field left at its default; callers
// pass width*height indices.
GifFrame frame(std::vector<std::uint8_t> indices, int width = 4, int height = 4) {
  GifFrame f;
  f.width = width;
  f.height = height;
  f.indices = std::move(indices);
  return f;
}

// Palette indices 0 to modulo-1, repeated in pixel order; for example, ramp(6,3) gives
// 0,1,2,0,1,2.
std::vector<std::uint8_t> ramp(int count, int modulo) {
  std::vector<std::uint8_t> v(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) v[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % modulo);
  return v;
}

TEST(GifParser, OpaqueFrameWithEitherSignatureCase) {
  // Each upper/lower-case mix of the signature is accepted. Index i%4 picks the colour, so (1,0)
  // is index 1, green, and (3,3) is index 15%4=3, white.
  for (const char* signature : {"GIF89a", "GIF87a", "gif89a", "GIF89A"}) {
    GifLayout layout;
    layout.signature = signature;
    layout.globalTable = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    layout.frames = {frame(ramp(16, 4))};
    PixelDib dib;
    ASSERT_TRUE(cGIFparser().LoadStream(fixtures::gifFile(layout), dib)) << signature;
    ASSERT_TRUE(dib.hasImage()) << signature;
    EXPECT_EQ(dib.ImageType(), imaging::imgGIF);
    EXPECT_FALSE(dib.Alpha());
    EXPECT_EQ(dib.pixelTopDown(0, 0), 0xFFFF0000u) << signature;
    EXPECT_EQ(dib.pixelTopDown(1, 0), 0xFF00FF00u);
    EXPECT_EQ(dib.pixelTopDown(3, 3), 0xFFFFFFFFu);
  }
}

TEST(GifParser, TransparentIndexInLocalTable) {
  GifLayout layout;
  layout.globalTable = {0x111111, 0x222222};
  layout.applicationExtension = true;
  layout.commentExtension = true;
  // ramp(6,3) over a 3x2 frame puts index 1, the transparent one, in column 1 of both rows, which
  // therefore read 0. The local table is used in place of the global one, and the DIB takes the
  // frame's 3x2 size.
  GifFrame f = frame(ramp(6, 3), 3, 2);
  f.left = 1;  // the frame is moved to the corner
  f.top = 1;
  f.localTable = {0x102030, 0x405060, 0x708090};
  f.transparentIndex = 1;
  layout.frames = {f};
  PixelDib dib;
  ASSERT_TRUE(cGIFparser().LoadStream(fixtures::gifFile(layout), dib));
  ASSERT_EQ(dib.Width(), 3);
  ASSERT_EQ(dib.Height(), 2);
  EXPECT_TRUE(dib.Alpha());
  EXPECT_EQ(dib.pixelTopDown(0, 0), 0xFF102030u);
  EXPECT_EQ(dib.pixelTopDown(1, 0), 0u);
  EXPECT_EQ(dib.pixelTopDown(2, 0), 0xFF708090u);
  EXPECT_EQ(dib.pixelTopDown(0, 1), 0xFF102030u);
  EXPECT_EQ(dib.pixelTopDown(1, 1), 0u);
}

TEST(GifParser, AnimatedTakesFirstFrameAndItsOwnControl) {
  GifLayout layout;
  layout.globalTable = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00};
  GifFrame first = frame(std::vector<std::uint8_t>(16, 2));
  first.graphicControl = true;  // no transparency for the first frame
  GifFrame second = frame(std::vector<std::uint8_t>(16, 3));
  second.transparentIndex = 2;  // would clear the first frame's pixels if it counted
  layout.frames = {first, second};
  PixelDib dib;
  cGIFparser parser;
  ASSERT_TRUE(parser.LoadStream(fixtures::gifFile(layout), dib));
  EXPECT_FALSE(dib.Alpha());
  EXPECT_EQ(dib.pixelTopDown(2, 2), 0xFFFF0000u);
  // 0x3B is the GIF trailer, so the rebuilt single frame ends as a complete file.
  EXPECT_EQ(parser.singleFrame().back(), 0x3B);
}

TEST(GifParser, RecognitionAndFailures) {
  GifLayout layout;
  layout.globalTable = {0x000000, 0xFFFFFF};
  layout.frames = {frame(ramp(16, 2))};
  const auto good = fixtures::gifFile(layout);
  struct Case {
    const char* what;
    fixtures::Bytes bytes;
    bool recognised;
  };
  auto noTable = layout;
  noTable.globalTable.clear();
  auto truncated = good;
  truncated.resize(good.size() - 6);  // image data cut short
  auto noImage = good;
  // Thirteen bytes of header and screen descriptor plus a 6-byte two-entry table, followed at once
  // by the trailer, make a file that ends before any image descriptor.
  noImage.resize(13 + 6);
  noImage.push_back(0x3B);
  // Only the cut image data still counts as a GIF and returns true, yet every case leaves the DIB
  // empty. Writing '0' over byte 4 spoils the signature's version digits.
  for (const Case& c : std::vector<Case>{{"not a GIF", fixtures::Bytes(60, 'x'), false},
                                         {"GIF90a", [&] { auto b = good; b[4] = '0'; return b; }(), false},
                                         {"no colour table", fixtures::gifFile(noTable), false},
                                         {"trailer before any image", noImage, false},
                                         {"truncated image data", truncated, true}}) {
    PixelDib dib;
    EXPECT_EQ(cGIFparser().LoadStream(c.bytes, dib), c.recognised) << c.what;
    EXPECT_FALSE(dib.hasImage()) << c.what;
  }
}

// A first frame that parses but that the picture loader cannot read (an
// image of no width or no height) is no GIF it knows: false, so the decoders
// after this one get their turn, and the DIB is left empty.
TEST(GifParser, UnreadableRebuiltFrameIsNotRecognised) {
  GifLayout layout;
  layout.globalTable = {0x000000, 0xFFFFFF};
  layout.frames = {frame(ramp(16, 2))};
  const auto good = fixtures::gifFile(layout);
  const std::size_t descriptor = 13 + 6;  // header, two-entry table
  ASSERT_EQ(good[descriptor], 0x2C);
  // The image descriptor starts with 0x2C, then 16-bit left and top, so width sits at +5 and
  // height at +7. The DIB gets a 2x2 image first, so the final check shows that a refusal clears
  // it.
  for (std::size_t sizeField : {descriptor + 5, descriptor + 7}) {  // width, height
    auto bytes = good;
    bytes[sizeField] = bytes[sizeField + 1] = 0;
    PixelDib dib;
    ASSERT_TRUE(dib.InitializeDIB(2, 2));
    cGIFparser parser;
    EXPECT_FALSE(parser.LoadStream(bytes, dib)) << sizeField;
    EXPECT_FALSE(parser.singleFrame().empty());  // the frame was rebuilt, then refused
    EXPECT_FALSE(dib.hasImage());
  }
}

TEST(GifParser, ReadsFromAnOffset) {
  GifLayout layout;
  layout.globalTable = {0x123456, 0xFFFFFF};
  layout.frames = {frame(std::vector<std::uint8_t>(16, 0))};
  fixtures::Bytes bytes(7, 0xEE);
  const auto gif = fixtures::gifFile(layout);
  bytes.insert(bytes.end(), gif.begin(), gif.end());
  PixelDib dib;
  // The offset of 7 skips the 0xEE padding, and the length matches the GIF alone.
  ASSERT_TRUE(cGIFparser().LoadStream(bytes, dib, 7, gif.size()));
  EXPECT_EQ(dib.pixelTopDown(0, 0), 0xFF123456u);
}

}  // namespace
