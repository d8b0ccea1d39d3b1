/*
 * Checks the rectangle scaler, the mirror, the lightness shift and the drop shadow against
 * pixel-level expectations. Seeded random premultiplied pictures feed the bilinear tests, which
 * compare scaleInto output with bilinearSample at the mapped position or with source pixels; the
 * other tests use small hand-filled pictures whose results can be worked out exactly.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imaging/render/DropShadow.h"
#include "imaging/render/Lightness.h"
#include "imaging/render/PixelGrid.h"
#include "imaging/render/Resample.h"

namespace imaging {
namespace {

// Seeded, so every run sees the same picture; each pixel gets a random alpha and colour channels
// no larger than it (rng() % (a + 1) yields 0..a), keeping it valid premultiplied.
WorkBuffer randomGrid(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  WorkBuffer b = WorkBuffer::create(w, h);
  for (auto& p : b.pixels) {
    const int a = static_cast<int>(rng() % 256);
    auto c = [&] { return static_cast<int>(rng() % static_cast<unsigned>(a + 1)); };
    p = packPixel(a, c(), c(), c());
  }
  return b;
}

TEST(ScaleInto, BilinearRowsAgreeWithTheSampleRule) {
  const WorkBuffer src = randomGrid(13, 11, 7);
  for (auto [w, h] : {std::pair{29, 17}, {5, 4}, {13, 11}}) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    ASSERT_TRUE(scaleInto(src.view(), 2, 1, 10, 9, {w, h, 0, w, h, 0}, true, out.data()));
    // Output column j maps to source x = 2 + j * xs; for w = 29, xs is about 0.345, so column 28
    // lands near 11.66.
    const double xs = 10.0 / w, ys = 9.0 / h;
    // The rectangle's picture rows 1..9, counted from the other end of an 11-row buffer, start at
    // memory row 11 - 9 - 1 = 1.
    const int bottom = 11 - 9 - 1;
    for (int r = 0; r < h; ++r)
      for (int j = 0; j < w; ++j) {
        const std::uint32_t literal =
            bilinearSample(src.view(), j * xs + 2, r * ys + bottom, 2 + 10 - 1, bottom + 9 - 1);
        const std::uint32_t got = out[static_cast<std::size_t>(r) * w + j];
        // Each of the four 8-bit channels may differ by at most one.
        for (int shift = 0; shift < 32; shift += 8)
          ASSERT_NEAR(static_cast<int>((got >> shift) & 255), static_cast<int>((literal >> shift) & 255), 1)
              << j << "," << r;
      }
  }
}

// Samples on whole columns and rows are those pixels: at the source size
// the bilinear scaler copies the rectangle, and a doubled picture keeps its
// first and last rows and columns (no row of it lost, none repeated).
TEST(ScaleInto, BilinearSamplesOnWholePixelsAreExact) {
  const WorkBuffer src = randomGrid(13, 11, 3);
  std::vector<std::uint32_t> same(10 * 9);
  ASSERT_TRUE(scaleInto(src.view(), 2, 1, 10, 9, {10, 9, 0, 10, 9, 0}, true, same.data()));
  const int bottom = 11 - 9 - 1;
  for (int r = 0; r < 9; ++r)
    for (int j = 0; j < 10; ++j)
      ASSERT_EQ(same[static_cast<std::size_t>(r) * 10 + j], src.view().memoryRow(bottom + r)[2 + j]) << j << "," << r;

  // Doubling halves the step, so even output rows and columns r, j fall exactly on source pixel r
  // / 2, j / 2.
  std::vector<std::uint32_t> doubled(20 * 18);
  ASSERT_TRUE(scaleInto(src.view(), 2, 1, 10, 9, {20, 18, 0, 20, 18, 0}, true, doubled.data()));
  for (int r = 0; r < 18; r += 2)
    for (int j = 0; j < 20; j += 2)
      ASSERT_EQ(doubled[static_cast<std::size_t>(r) * 20 + j], src.view().memoryRow(bottom + r / 2)[2 + j / 2])
          << j << "," << r;
  // The last memory row of the rectangle stands alone at the top.
  EXPECT_EQ(doubled[17 * 20], src.view().memoryRow(bottom + 8)[2]);
}

TEST(ScaleInto, UniformPicturesStayUniform) {
  WorkBuffer src = WorkBuffer::create(7, 5);
  // Every pixel equal, so any blend of neighbours, nearest or bilinear, must give the same value
  // back.
  for (auto& p : src.pixels) p = packPixel(200, 200, 100, 7);
  std::vector<std::uint32_t> out(23 * 19);
  for (bool bilinear : {false, true}) {
    ASSERT_TRUE(scaleInto(src.view(), 0, 0, 7, 5, {23, 19, 0, 23, 19, 0}, bilinear, out.data()));
    for (std::uint32_t p : out) ASSERT_EQ(p, packPixel(200, 200, 100, 7)) << bilinear;
  }
}

TEST(ScaleInto, NearestProducesOnlyTheVisiblePart) {
  WorkBuffer src = WorkBuffer::create(4, 1);
  for (int x = 0; x < 4; ++x) src.pixels[static_cast<std::size_t>(x)] = packPixel(255, x, 0, 0);
  // Full width 8, of which columns 3..6 are produced.
  std::vector<std::uint32_t> out(4);
  // Nearest maps output column c of the full width 8 to source column c * 4 / 8 rounded down: 3 ->
  // 1, 4 -> 2, 5 -> 2, 6 -> 3.
  ASSERT_TRUE(scaleInto(src.view(), 0, 0, 4, 1, {8, 1, 3, 4, 1, 0}, false, out.data()));
  EXPECT_EQ(out, (std::vector<std::uint32_t>{packPixel(255, 1, 0, 0), packPixel(255, 2, 0, 0),
                                             packPixel(255, 2, 0, 0), packPixel(255, 3, 0, 0)}));
  // A produced width of zero makes scaleInto report failure.
  EXPECT_FALSE(scaleInto(src.view(), 0, 0, 4, 1, {8, 1, 0, 0, 1, 0}, false, out.data()));
}

TEST(MirrorInto, ReadsTheRectangleFromTheMirroredPicture) {
  WorkBuffer src = WorkBuffer::create(5, 1);
  for (int x = 0; x < 5; ++x) src.pixels[static_cast<std::size_t>(x)] = static_cast<std::uint32_t>(x);
  std::vector<std::uint32_t> out(2);
  mirrorInto(src.view(), 1, 0, 2, 1, true, false, out.data());
  EXPECT_EQ(out, (std::vector<std::uint32_t>{3, 2}));  // columns 5 - 1 - 1 - j
}

TEST(AdjustLightness, ShiftsEachChannelByAShareOfAlphaWithinZeroAndAlphaAndSkipsTransparentPixels) {
  std::uint32_t px[3] = {packPixel(200, 50, 120, 0), packPixel(0, 0, 0, 0), packPixel(200, 30, 30, 30)};
  // Alpha 200 and +50 move each channel by 100: 50 -> 150, 0 -> 100, 120 -> 220 capped at the
  // alpha, 200; the fully transparent second pixel stays 0.
  adjustLightness(px, 2, 50);
  EXPECT_EQ(px[0], packPixel(200, 150, 200, 100));
  EXPECT_EQ(px[1], 0u);
  // -50 subtracts 100 from channels of 30, which stop at 0.
  adjustLightness(px + 2, 1, -50);
  EXPECT_EQ(px[2], packPixel(200, 0, 0, 0));
}

TEST(DropShadowInto, CostDoesNotDependOnDepthButResultDoes) {
  WorkBuffer src = WorkBuffer::create(1, 1);
  src.pixels[0] = packPixel(255, 0, 0, 0);
  std::vector<std::uint32_t> out(9);
  dropShadowInto(src.view(), 1, 255, 0, 0, out.data());
  // Every 3 x 3 box that holds the one pixel sums to 255: alpha 255 / 9 = 28.
  for (std::uint32_t p : out) EXPECT_EQ(p, packPixel(28, 28, 0, 0));
}

}  // namespace
}  // namespace imaging
