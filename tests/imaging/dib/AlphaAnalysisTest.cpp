/*
 * Checks ValidateAlphaChannel, which classifies BGRA pixels by their alpha bytes, writes the alpha
 * flag and type, and premultiplies straight alpha when asked. Also checks AlignedScanWidth, which
 * gives row sizes rounded up to four bytes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "imaging/dib/AlphaAnalysis.h"

namespace imaging {
namespace {

struct Case {
  const char* name;
  std::vector<std::uint8_t> bgra;
  bool premultiply;
  int expectedType;
  bool expectedAlpha;
  std::vector<std::uint8_t> expectedPixels;
};

TEST(ValidateAlphaChannel, ClassifiesAndRepairs) {
  // All-0 alpha is rewritten to 255. A colour byte above its alpha (200 over 100), or colour under
  // alpha 0, marks straight alpha, and premultiplying then gives 200*100/255=78 and 10*128/255=5.
  // Without premultiply, the type is still set but the bytes stay as they were.
  const Case cases[] = {
      {"all alpha 0 means opaque", {1, 2, 3, 0, 4, 5, 6, 0}, true, 1, false, {1, 2, 3, 255, 4, 5, 6, 255}},
      {"all alpha 255", {1, 2, 3, 255, 0, 0, 0, 255}, true, 1, false, {1, 2, 3, 255, 0, 0, 0, 255}},
      {"premultiplied kept", {10, 20, 30, 128, 0, 0, 0, 0}, true, 7, true, {10, 20, 30, 128, 0, 0, 0, 0}},
      {"colour above alpha", {0, 0, 200, 100, 0, 0, 0, 255}, true, 6, true, {0, 0, 78, 100, 0, 0, 0, 255}},
      {"transparent with colour then partial", {9, 9, 9, 0, 10, 10, 10, 128}, true, 6, true, {0, 0, 0, 0, 5, 5, 5, 128}},
      {"not premultiplied, left alone", {0, 0, 200, 100, 0, 0, 0, 255}, false, 6, true, {0, 0, 200, 100, 0, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> pixels = c.bgra;
    // Starts opposite the expected flag, so each case proves the call writes it.
    bool hasAlpha = !c.expectedAlpha;
    int type = 0;
    ValidateAlphaChannel(pixels.data(), pixels.size() / 4, c.premultiply, hasAlpha, type);
    EXPECT_EQ(type, c.expectedType) << c.name;
    EXPECT_EQ(hasAlpha, c.expectedAlpha) << c.name;
    EXPECT_EQ(pixels, c.expectedPixels) << c.name;
  }
}

TEST(ValidateAlphaChannel, TypeMinusOneSkipsTheAnalysis) {
  std::vector<std::uint8_t> pixels = {0, 0, 200, 100};
  bool hasAlpha = true;
  int type = -1;
  ValidateAlphaChannel(pixels.data(), 1, true, hasAlpha, type);
  EXPECT_FALSE(hasAlpha);
  EXPECT_EQ(type, -1);
  EXPECT_EQ(pixels, (std::vector<std::uint8_t>{0, 0, 200, 100}));
}

TEST(AlignedScanWidth, RoundsRowsUpToFourBytes) {
  // The result is bits times width, in bytes, rounded up to a multiple of four: 24*5 = 120 bits is
  // 15 bytes, giving 16, and 33 one-bit pixels need 5 bytes, giving 8.
  EXPECT_EQ(AlignedScanWidth(24, 1), 4);
  EXPECT_EQ(AlignedScanWidth(24, 5), 16);
  EXPECT_EQ(AlignedScanWidth(32, 3), 12);
  EXPECT_EQ(AlignedScanWidth(1, 33), 8);
}

}  // namespace
}  // namespace imaging
