/*
 * Exercises the in-place effects on a 32-bit DIB (colour inversion, key-colour transparency and
 * mirroring) and the drop-shadow builder and renderer. Each test checks the changed pixels, and
 * where it matters the alpha flag and image type. It also checks that an object without an image
 * refuses every call. The shadow test compares every shadow pixel with a slow direct box blur, so
 * the builder's running sums must give exactly the same integer results.
 */
#include <gtest/gtest.h>

#include "imaging/support/DibFixtures.h"

namespace imaging {
namespace {
using test::argb;
using test::at;

TEST(MakeImageInverse, InvertsPremultipliedColoursAndTwiceRestores) {
  auto dib = test::makeDib(3, 1, [](int x, int) {
    return x == 0 ? argb(255, 255, 255, 255) : x == 1 ? argb(128, 100, 28, 0) : argb(0, 0, 0, 0);
  });
  ASSERT_TRUE(dib->MakeImageInverse());
  EXPECT_EQ(at(*dib, 0, 0), argb(255, 0, 0, 0));
  // Inversion works on premultiplied values: each colour becomes alpha minus itself, so 100, 28, 0
  // at alpha 128 turn into 28, 100, 128, and the alpha is kept.
  EXPECT_EQ(at(*dib, 1, 0), argb(128, 28, 100, 128));
  EXPECT_EQ(at(*dib, 2, 0), 0u);
  ASSERT_TRUE(dib->MakeImageInverse());
  EXPECT_EQ(at(*dib, 1, 0), argb(128, 100, 28, 0));
  EXPECT_FALSE(c32bppDIB().MakeImageInverse());
}

TEST(MakeTransparent, KeyColourBecomesTransparentAndRevertRestores) {
  const std::uint32_t magenta = argb(255, 255, 0, 255);
  auto dib = test::makeDib(2, 1, [&](int x, int) { return x == 0 ? magenta : argb(255, 1, 2, 3); });
  dib->setAlpha(false);
  dib->setImageType(imgBitmap);
  // The matching pixel becomes fully transparent, with all bytes 0. That turns the alpha flag on
  // and moves the plain bitmap type to imgBmpPARGB; the call with true below undoes both.
  ASSERT_TRUE(dib->MakeTransparent(core::rgb(255, 0, 255)));
  EXPECT_EQ(at(*dib, 0, 0), 0u);
  EXPECT_TRUE(dib->Alpha());
  EXPECT_EQ(dib->ImageType(), imgBmpPARGB);
  ASSERT_TRUE(dib->MakeTransparent(core::rgb(255, 0, 255), true));
  EXPECT_EQ(at(*dib, 0, 0), magenta);
  EXPECT_FALSE(dib->Alpha());
  EXPECT_EQ(dib->ImageType(), imgBitmap);

  // No pixel in the key colour: nothing changes, the type stays.
  ASSERT_TRUE(dib->MakeTransparent(core::rgb(1, 1, 1)));
  EXPECT_EQ(dib->ImageType(), imgBitmap);
  EXPECT_FALSE(dib->Alpha());
  EXPECT_FALSE(c32bppDIB().MakeTransparent(0));
}

TEST(MirrorImage, MirrorsAlongEachAxis) {
  auto dib = test::makeDib(3, 2, [](int x, int y) { return argb(255, x, y, 0); });
  // Asking for neither axis is refused.
  EXPECT_FALSE(dib->MirrorImage(false, false));
  ASSERT_TRUE(dib->MirrorImage(true, false));
  EXPECT_EQ(at(*dib, 0, 0), argb(255, 2, 0, 0));
  EXPECT_EQ(at(*dib, 2, 1), argb(255, 0, 1, 0));
  // The second horizontal flip cancels the first, so only the vertical flip shows: (0, 0) now
  // holds the source's (0, 1).
  ASSERT_TRUE(dib->MirrorImage(true, true));
  EXPECT_EQ(at(*dib, 0, 0), argb(255, 0, 1, 0));
}

// The box blur straight from its definition, to hold the running sums to.
std::uint32_t slowShadowPixel(const c32bppDIB& src, int blur, int x, int y, std::uint32_t colour) {
  // Shadow pixel (x, y) averages the source alpha over the square of side 2 * blur + 1 that ends
  // at (x, y), counting pixels outside the source as 0. With blur 1 that is nine pixels, divided
  // by 9. The average is then applied to the colour as premultiplied alpha, with 0 and 255 as
  // exact shortcuts.
  const int span = 2 * blur;
  int sum = 0;
  for (int r = y - span; r <= y; ++r)
    for (int c = x - span; c <= x; ++c)
      if (r >= 0 && r < src.Height() && c >= 0 && c < src.Width())
        sum += static_cast<int>(src.pixels()[static_cast<std::size_t>(r) * src.Width() + c] >> 24);
  const int a = sum / ((span + 1) * (span + 1));
  if (a == 0) return 0;
  if (a == 255) return colour;
  return argb(a, ((colour >> 16) & 255) * a / 255, ((colour >> 8) & 255) * a / 255, (colour & 255) * a / 255);
}

TEST(CreateDropShadow, SizesClampingAndBoxSums) {
  auto dib = test::makeDib(7, 5, [](int x, int y) { return (x + y) % 3 ? argb(255, 1, 1, 1) : argb(90, 1, 1, 1); });
  EXPECT_EQ(c32bppDIB().CreateDropShadow(3, 0), nullptr);
  for (int depth : {0, 1, 3, 11, -4}) {
    // Depths outside 0 to 10 are clamped, so 11 acts as 10 and -4 as 0; the shadow grows by the
    // clamped depth on each side.
    const int b = std::clamp(depth, 0, 10);
    auto shadow = dib->CreateDropShadow(depth, core::rgb(200, 100, 50));
    ASSERT_TRUE(shadow) << depth;
    EXPECT_EQ(shadow->Width(), 7 + 2 * b);
    EXPECT_EQ(shadow->Height(), 5 + 2 * b);
    EXPECT_TRUE(shadow->Alpha());
    EXPECT_EQ(shadow->ImageType(), imgBmpPARGB);
    for (int y = 0; y < shadow->Height(); ++y)
      for (int x = 0; x < shadow->Width(); ++x)
        ASSERT_EQ(shadow->pixels()[static_cast<std::size_t>(y) * shadow->Width() + x],
                  slowShadowPixel(*dib, b, x, y, argb(255, 200, 100, 50)))
            << depth << " at " << x << "," << y;
  }
  // Depth 0 is the silhouette itself: the source alpha in the shadow colour.
  auto flat = dib->CreateDropShadow(0, core::rgb(0, 0, 0));
  EXPECT_EQ(at(*flat, 0, 0) >> 24, at(*dib, 0, 0) >> 24);
}

TEST(RenderDropShadow_JIT, DrawsTheShadowAtTheGivenPlace) {
  auto dib = test::solidDib(2, 2, argb(255, 9, 9, 9));
  auto screen = test::solidDib(6, 6, argb(255, 255, 255, 255));
  gdi::DeviceContext* dc = screen->LoadDIBinDC(true);
  // Depth 0 at opacity 100 paints the opaque 2 x 2 silhouette in black at (1, 1) and leaves the
  // rest of the white screen as it was.
  ASSERT_TRUE(dib->RenderDropShadow_JIT(dc, 1, 1, 0, core::rgb(0, 0, 0), 100));
  screen->LoadDIBinDC(false);
  EXPECT_TRUE(test::pixelNear(at(*screen, 1, 1), argb(255, 0, 0, 0)));
  EXPECT_EQ(at(*screen, 0, 0), argb(255, 255, 255, 255));
  EXPECT_FALSE(c32bppDIB().RenderDropShadow_JIT(dc, 0, 0, 0, 0, 100));
}

}  // namespace
}  // namespace imaging
