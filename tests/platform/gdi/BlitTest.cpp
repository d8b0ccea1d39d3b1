/*
 * Checks the software blits on surfaces of differing depth and row order: copying with clipping,
 * whole-section copies, nearest and halftone stretching, mirroring, and premultiplied alpha
 * blending with a constant alpha. Each Target pairs a surface with a device context drawing into
 * it. Pixels are read and written through pixel and setPixel as 0xAARRGGBB words, addressed from
 * the top whatever the row order. The expected blend values are computed by a small reference
 * formula and compared within 1 for rounding.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gdi/Blit.h"

namespace gdi {
namespace {

// surface is declared before dc, so it is built first and dc(surface.get()) receives a live
// surface.
struct Target {
  std::unique_ptr<Surface> surface;
  DeviceContext dc;
  Target(int w, int h, int bits = 32, RowOrder order = RowOrder::TopDown)
      : surface(Surface::create(w, h, bits, order)), dc(surface.get()) {}
};

TEST(BitBlt, CopiesClipsAndConvertsDepth) {
  // The 3x3 copy placed at (-1,-1) lands source (1,1)..(2,2) on destination (0,0)..(1,1), so
  // source (2,2) arrives at (1,1).
  Target src(3, 3, 24), dst(4, 4, 32, RowOrder::BottomUp);
  src.surface->setPixel(0, 0, 0x010203);
  src.surface->setPixel(2, 2, 0x0A0B0C);
  // Starting left of and above the target drops the first row and column.
  ASSERT_TRUE(bitBlt(dst.dc, -1, -1, 3, 3, src.dc, 0, 0));
  EXPECT_EQ(dst.surface->pixel(1, 1), 0xFF0A0B0Cu);  // 24-bit pixels arrive opaque
  // Destination (0,0) receives source (1,1), which was never set. It comes out as black, made
  // opaque.
  EXPECT_EQ(dst.surface->pixel(0, 0), 0xFF000000u);
  // (2,2) lies outside the copied 2x2, so it keeps the surface's zero fill.
  EXPECT_EQ(dst.surface->pixel(2, 2), 0u);
  DeviceContext empty;
  // A device context with no surface refuses the copy.
  EXPECT_FALSE(bitBlt(dst.dc, 0, 0, 1, 1, empty, 0, 0));
}

TEST(SetDIBitsToDevice, CopiesTheWholeSectionAndReportsRows) {
  Target dst(4, 4);
  auto section = Surface::create(2, 2, 24, RowOrder::BottomUp);
  section->setPixel(1, 1, 0x445566);
  // The 2x2 section placed at (2,2) puts its pixel (1,1) at (3,3). The call returns 2, the number
  // of rows copied.
  EXPECT_EQ(setDIBitsToDevice(dst.dc, 2, 2, *section), 2);
  EXPECT_EQ(dst.surface->pixel(3, 3), 0xFF445566u);
}

TEST(StretchBlt, BottomUpTargetsKeepThePictureUpright) {
  Target src(1, 2), dst(2, 4, 32, RowOrder::BottomUp);
  src.surface->setPixel(0, 0, 0xFFFF0000);
  src.surface->setPixel(0, 1, 0xFF0000FF);
  dst.dc.setStretchMode(StretchMode::Halftone);
  // Red, the top source row, must reach the top destination row, and blue the bottom one, even
  // though the target's rows are stored bottom-up.
  ASSERT_TRUE(stretchBlt(dst.dc, 0, 0, 2, 4, src.dc, 0, 0, 1, 2));
  EXPECT_EQ(dst.surface->pixel(1, 0), 0xFFFF0000u);
  EXPECT_EQ(dst.surface->pixel(1, 3), 0xFF0000FFu);
}

TEST(StretchBlt, NearestDoublesPixelsAndNegativeWidthMirrors) {
  Target src(2, 1), dst(4, 1);
  src.surface->setPixel(0, 0, 0xFF0000FF);
  src.surface->setPixel(1, 0, 0xFF00FF00);
  dst.dc.setStretchMode(StretchMode::ColorOnColor);
  // Doubling 2 to 4 gives each source pixel two columns: x 0 and 1 take blue, x 2 and 3 take
  // green.
  ASSERT_TRUE(stretchBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, 2, 1));
  EXPECT_EQ(dst.surface->pixel(1, 0), 0xFF0000FFu);
  EXPECT_EQ(dst.surface->pixel(2, 0), 0xFF00FF00u);
  // Starting at x 4 with width -4 covers columns 3 down to 0, so the order of the source pixels is
  // reversed.
  ASSERT_TRUE(stretchBlt(dst.dc, 4, 0, -4, 1, src.dc, 0, 0, 2, 1));
  EXPECT_EQ(dst.surface->pixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(dst.surface->pixel(3, 0), 0xFF0000FFu);
}

// Source over on premultiplied bytes: d = s + d * (255 - sa) / 255, and with a
// constant alpha K the source is first scaled by K / 255.
int expectedChannel(int s, int sa, int d, int k) {
  // Example with k 128: red is 64·128/255 ≈ 32.1, giving 32 over a black destination. Blue over
  // 200 uses alpha 128·128/255 ≈ 64.3, giving 200·190.7/255 ≈ 150.
  const double ss = s * k / 255.0, sas = sa * k / 255.0;
  return static_cast<int>(std::lround(ss + d * (255 - sas) / 255.0));
}

// The 2x2 source lands at (1,1) of a 3x3 destination filled with opaque blue 200. Every row-order
// pairing and both constant alphas must give the same result.
TEST(AlphaBlend, BlendsPremultipliedPixelsOnEveryRowOrder) {
  for (RowOrder srcOrder : {RowOrder::TopDown, RowOrder::BottomUp}) {
    for (RowOrder dstOrder : {RowOrder::TopDown, RowOrder::BottomUp}) {
      for (int k : {255, 128}) {
        Target src(2, 2, 32, srcOrder), dst(3, 3, 32, dstOrder);
        src.surface->setPixel(0, 0, 0x80400000);  // red 64 at alpha 128
        src.surface->setPixel(1, 1, 0xFF00FF00);
        for (int y = 0; y < 3; ++y)
          for (int x = 0; x < 3; ++x) dst.surface->setPixel(x, y, 0xFF0000C8);
        ASSERT_TRUE(alphaBlend(dst.dc, 1, 1, 2, 2, src.dc, 0, 0, 2, 2, {k, true}));
        const std::uint32_t a = dst.surface->pixel(1, 1);
        EXPECT_NEAR((a >> 16) & 255, expectedChannel(64, 128, 0, k), 1);
        EXPECT_NEAR(a & 255, expectedChannel(0, 128, 200, k), 1);
        const std::uint32_t b = dst.surface->pixel(2, 2);
        EXPECT_NEAR((b >> 8) & 255, expectedChannel(255, 255, 0, k), 1);
        // Source (1,0) was left at zero, which in premultiplied form is fully transparent, so the
        // destination shows through unchanged.
        EXPECT_EQ(dst.surface->pixel(2, 1), 0xFF0000C8u);  // transparent source pixel
        EXPECT_EQ(dst.surface->pixel(0, 0), 0xFF0000C8u);  // outside the target
      }
    }
  }
}

TEST(AlphaBlend, RefusesWhatThePlatformRefuses) {
  Target src(2, 2), dst(2, 2);
  // The source starts at x 1 with width 2 on a 2-wide surface, so it runs past the edge.
  EXPECT_FALSE(alphaBlend(dst.dc, 0, 0, 2, 2, src.dc, 1, 0, 2, 2, {}));   // source outside
  // A negative width is refused here, unlike stretchBlt, which mirrors.
  EXPECT_FALSE(alphaBlend(dst.dc, 0, 0, -2, 2, src.dc, 0, 0, 2, 2, {}));  // mirrored
  // 256 is beyond the byte range of a constant alpha.
  EXPECT_FALSE(alphaBlend(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, 2, 2, {256, true}));
  DeviceContext empty;
  EXPECT_FALSE(alphaBlend(empty, 0, 0, 2, 2, src.dc, 0, 0, 2, 2, {}));
}

TEST(AlphaBlend, WithoutPerPixelAlphaTheSourceCountsAsOpaque) {
  Target src(1, 1), dst(1, 1);
  src.surface->setPixel(0, 0, 0x00102030);  // alpha byte never written
  dst.surface->setPixel(0, 0, 0xFFFFFFFF);
  ASSERT_TRUE(alphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, {255, false}));
  // Per-pixel alpha is off, so the zero alpha byte is ignored: the colour fully replaces the
  // white, and the result is opaque.
  EXPECT_EQ(dst.surface->pixel(0, 0), 0xFF102030u);
}

TEST(AlphaBlend, HalftoneStretchSmoothsAndDefaultModeDoesNot) {
  Target src(2, 1);
  src.surface->setPixel(0, 0, 0xFF000000);
  src.surface->setPixel(1, 0, 0xFFFFFFFF);
  for (bool halftone : {false, true}) {
    // A fresh target per pass keeps the default stretch mode when halftone is false.
    Target dst(8, 1);
    if (halftone) dst.dc.setStretchMode(StretchMode::Halftone);
    ASSERT_TRUE(alphaBlend(dst.dc, 0, 0, 8, 1, src.dc, 0, 0, 2, 1, {}));
    // x 4 of the eight columns sits where the black half meets the white half. Only smoothing
    // gives a grey there.
    const int middle = static_cast<int>(dst.surface->pixel(4, 0) & 255);
    if (halftone)
      EXPECT_TRUE(middle > 0 && middle < 255) << middle;
    else
      EXPECT_TRUE(middle == 0 || middle == 255) << middle;
  }
}

}  // namespace
}  // namespace gdi
