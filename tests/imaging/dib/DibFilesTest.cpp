/*
 * Checks how a 32-bit DIB is turned into other forms: window regions built from its visible
 * pixels, bitmap and PNG byte streams, and copies made at the same size, scaled or mirrored.
 * Region tests cover the three region styles, opaque and fully transparent images, and a
 * shaped-region builder that must split long rectangle lists when the platform call refuses them.
 * The stream tests read the bitmap headers byte by byte. The PNG test tries the graphics library
 * first and falls back to an installed encoder. Copy tests run once per drawing way.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "imaging/bridges/gdiplus/cGDIPlus.h"
#include "imaging/dib/PngEncoderSeam.h"
#include "imaging/dib/ShapedRegion.h"
#include "imaging/support/DibFixtures.h"

namespace imaging {
namespace {
using test::argb;
using test::at;

// A soft-edged disc: alpha fades toward the rim, zero outside.
std::unique_ptr<c32bppDIB> disc(int size) {
  // The premultiplied red channel equals the alpha, which ramps from 255 down to 0 across the last
  // three pixels before the rim.
  return test::makeDib(size, size, [size](int x, int y) {
    const double r = size / 2.0, dx = x + 0.5 - r, dy = y + 0.5 - r;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d >= r) return 0u;
    const int a = d < r - 3 ? 255 : static_cast<int>(255 * (r - d) / 3);
    return argb(a, a, 0, 0);
  });
}

TEST(CreateRegion, ThreeStylesOfVisiblePixels) {
  // Row 0: . X . X   Row 1: . . . .   Row 2: X X . .
  auto dib = test::makeDib(4, 3, [](int x, int y) {
    const bool on = (y == 0 && (x == 1 || x == 3)) || (y == 2 && x < 2);
    return on ? argb(10, 1, 1, 1) : 0u;
  });
  dib->setAlpha(true);
  // Style 0 gives the bounding box of the visible pixels; style 1 gives one rectangle per row,
  // from its first visible pixel to its last; style 2 gives each run of visible pixels. Rectangles
  // end one past their last pixel, and the two optional numbers shift the result, here by (10,
  // 20).
  auto box = dib->CreateRegion(0);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->rects(), (std::vector<gdi::Rect>{{0, 0, 4, 3}}));
  auto spans = dib->CreateRegion(1);
  ASSERT_TRUE(spans);
  EXPECT_EQ(spans->rects(), (std::vector<gdi::Rect>{{1, 0, 4, 1}, {0, 2, 2, 3}}));
  auto exact = dib->CreateRegion(2, 10, 20);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->rects(), (std::vector<gdi::Rect>{{11, 20, 12, 21}, {13, 20, 14, 21}, {10, 22, 12, 23}}));
  // Styles outside 0 to 2, and an object without an image, give no region.
  EXPECT_FALSE(dib->CreateRegion(3));
  EXPECT_FALSE(dib->CreateRegion(-1));
  EXPECT_FALSE(c32bppDIB().CreateRegion(0));
}

TEST(CreateRegion, OpaqueImagesGiveTheFullRectangleAndEmptyOnesNone) {
  auto opaque = test::solidDib(5, 4, 0);
  opaque->setAlpha(false);  // even with invisible pixels: without alpha all counts
  for (int style : {0, 1, 2}) {
    auto r = opaque->CreateRegion(style);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rects(), (std::vector<gdi::Rect>{{0, 0, 5, 4}}));
  }
  auto empty = test::solidDib(5, 4, 0);
  // With alpha on and every pixel transparent, no style yields a region.
  for (int style : {0, 1, 2}) EXPECT_FALSE(empty->CreateRegion(style)) << style;
  auto column = test::makeDib(5, 4, [](int x, int) { return x == 2 ? argb(255, 0, 0, 0) : 0u; });
  auto r = column->CreateRegion(0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->boundingBox(), (gdi::Rect{2, 0, 3, 4}));
}

TEST(CreateRegion, ChunksWhenThePlatformRefusesLongLists) {
  auto image = disc(1200);  // one run per row: 1200 rectangles... and more with a ring
  image->MakeImageInverse();
  auto ring = test::makeDib(1200, 1200, [&](int x, int y) {
    const std::uint32_t p = at(*image, x, y);
    return (x / 7) % 2 ? p : 0u;  // stripes: many runs per row
  });
  std::size_t calls = 0;
  const RegionFromData refusesLongLists = [&](std::span<const std::uint8_t> data) -> std::optional<gdi::Region> {
    ++calls;
    // Data longer than a 32-byte header plus 2000 rectangles of 16 bytes is refused, which forces
    // the builder to hand the list over in pieces.
    if (data.size() > 32 + 2000 * 16) return std::nullopt;
    return gdi::extCreateRegion(data);
  };
  auto single = CreateShapedRegion(ring->pixels(), 1200, 1200, true, 2);
  auto chunked = CreateShapedRegion(ring->pixels(), 1200, 1200, true, 2, refusesLongLists);
  ASSERT_TRUE(single);
  ASSERT_TRUE(chunked);
  // The region built from pieces must equal the one built in a single call, and more than two
  // calls show that the list really was split.
  EXPECT_EQ(*single, *chunked);
  EXPECT_GT(calls, 2u);
  const RegionFromData refusesAll = [](std::span<const std::uint8_t>) -> std::optional<gdi::Region> { return std::nullopt; };
  // If every piece is refused, no region comes back.
  EXPECT_FALSE(CreateShapedRegion(ring->pixels(), 1200, 1200, true, 2, refusesAll));
}

TEST(SaveToStream, WritesBitmapFilesWithHeaders) {
  // Reads a little-endian 32-bit value, the byte order the bitmap headers use.
  auto readInt = [](const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24);
  };
  auto transparent = test::solidDib(3, 2, argb(128, 10, 20, 30));
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(transparent->SaveToStream(out));
  // A 54-byte header, made of a 14-byte file header and a 40-byte info header, followed by 3
  // pixels x 4 bytes x 2 rows.
  ASSERT_EQ(out.size(), 54u + 3 * 4 * 2);
  EXPECT_EQ(out[0], 'B');
  EXPECT_EQ(out[1], 'M');
  EXPECT_EQ(readInt(out, 2), 54 + 3 * 4 * 2);
  EXPECT_EQ(readInt(out, 10), 54);
  EXPECT_EQ(readInt(out, 14), 40);
  // Offset 18 holds the width and 22 the height; the height is positive, so rows run bottom-up.
  // Then come the planes at 26, the bits per pixel at 28 and the pixel-data size at 34.
  EXPECT_EQ(readInt(out, 18), 3);
  EXPECT_EQ(readInt(out, 22), 2);
  EXPECT_EQ(out[26], 1);
  EXPECT_EQ(out[28], 32);
  EXPECT_EQ(readInt(out, 34), 24);
  EXPECT_EQ(out[54 + 1], 20);  // premultiplied bytes as stored

  auto opaque = test::makeDib(3, 2, [](int x, int y) { return argb(255, x, y, 7); });
  opaque->setAlpha(false);
  ASSERT_TRUE(opaque->SaveToStream(out));
  // Without alpha the file holds 24-bit rows: 3 x 3 = 9 bytes, padded to 12.
  ASSERT_EQ(out.size(), 54u + 12 * 2);  // 24-bit rows padded to 12 bytes
  EXPECT_EQ(out[28], 24);
  EXPECT_EQ(readInt(out, 34), 24);
  // Bottom-up: the first row in the file is picture row 1.
  EXPECT_EQ((std::vector<int>{out[54], out[55], out[56], out[57 + 2]}), (std::vector<int>{7, 1, 0, 1}));

  EXPECT_FALSE(c32bppDIB().SaveToStream(out));
  // A failed save leaves the output empty.
  EXPECT_TRUE(out.empty());
}

TEST(SaveToStream_PNG, GraphicsLibraryFirstThenTheInstalledEncoder) {
  auto dib = test::solidDib(4, 4, argb(128, 50, 0, 0));
  std::vector<std::uint8_t> png;
  ASSERT_TRUE(dib->SaveToStream_PNG(png));
  ASSERT_GT(png.size(), 8u);
  // Byte 1 is the 'P' of the PNG signature, written here by the graphics library.
  EXPECT_EQ(png[1], 'P');

  gdiplus::setLibraryPresent(false);
  setPngEncoder({});
  EXPECT_FALSE(dib->SaveToStream_PNG(png));  // no library, no encoder yet
  EXPECT_TRUE(png.empty());
  int calls = 0;
  setPngEncoder([&](const c32bppDIB& d, std::vector<std::uint8_t>& out) {
    ++calls;
    out.assign(static_cast<std::size_t>(d.Width()), 1);
    return true;
  });
  // Without the library, the installed encoder is called exactly once, and its bytes (one per
  // column here) become the output.
  EXPECT_TRUE(dib->SaveToStream_PNG(png));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(png.size(), 4u);
  setPngEncoder({});
  // Puts the defaults back, so later tests see the library present and no encoder installed.
  gdiplus::setLibraryPresent(true);
  EXPECT_FALSE(c32bppDIB().SaveToStream_PNG(png));
}

class CopyWays : public ::testing::TestWithParam<test::Way> {};

TEST_P(CopyWays, SameSizeCopiesBytesAndNoTargetCreatesOne) {
  auto src = test::makeDib(3, 2, [](int x, int y) { return argb(100 + x, x, y, 1); });
  test::applyWay(*src, GetParam());
  const std::uint8_t original[] = {7, 7, 7};
  src->SetOriginalFormat(original);
  src->setImageType(imgPNG);
  std::unique_ptr<c32bppDIB> copy;
  // Sizes 0, 0 copy at the source's own size. With no target, a new object is created that also
  // takes the image type, the alpha flag, the GDI+ switch and the kept original-format bytes.
  src->CopyImageTo(copy, 0, 0, true);
  ASSERT_TRUE(copy);
  // 24 bytes cover all 3 x 2 pixels at 4 bytes each.
  EXPECT_EQ(0, std::memcmp(copy->BitsPointer(), src->BitsPointer(), 24));
  EXPECT_EQ(copy->ImageType(), imgPNG);
  EXPECT_TRUE(copy->Alpha());
  EXPECT_EQ(copy->isGDIplusEnabled(), src->isGDIplusEnabled());
  std::vector<std::uint8_t> kept;
  EXPECT_TRUE(copy->GetOrginalFormat(kept));
  EXPECT_EQ(kept.size(), 3u);
}

TEST_P(CopyWays, ScaledAndMirroredCopies) {
  auto src = test::makeDib(2, 2, [](int x, int y) { return argb(255, 200 * x, 200 * y, 0); });
  test::applyWay(*src, GetParam());
  std::unique_ptr<c32bppDIB> copy = test::solidDib(4, 4, argb(255, 1, 2, 3));  // a stale target
  // The target already holds other pixels; after the copy its corners must match the source's
  // corners.
  src->CopyImageTo(copy, 4, 4);
  ASSERT_EQ(copy->Width(), 4);
  // Corners keep their source colour whatever the sampling.
  EXPECT_TRUE(test::pixelNear(at(*copy, 0, 0), at(*src, 0, 0), 2));
  // The wider tolerance at the far corner leaves room for ways that blend neighbouring pixels.
  EXPECT_TRUE(test::pixelNear(at(*copy, 3, 3), at(*src, 1, 1), 60));
  EXPECT_EQ(at(*copy, 3, 3) >> 24, 255u);

  std::unique_ptr<c32bppDIB> mirrored;
  // A negative width mirrors left to right, so column 0 of the copy holds source column 1.
  src->CopyImageTo(mirrored, -2, 2);
  ASSERT_TRUE(mirrored);
  EXPECT_TRUE(test::pixelNear(at(*mirrored, 0, 0), at(*src, 1, 0)));
  EXPECT_TRUE(test::pixelNear(at(*mirrored, 1, 1), at(*src, 0, 1)));
}

// Each way from allWays gets its own test instance, named after the way.
INSTANTIATE_TEST_SUITE_P(Ways, CopyWays, ::testing::ValuesIn(test::allWays()),
                         [](const auto& info) { return test::wayName(info.param); });

}  // namespace
}  // namespace imaging
