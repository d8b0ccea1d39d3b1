// The blend row against the formulas written out pixel by pixel, on random
// premultiplied pixels, for both target widths and many row lengths (so the
// eight- and four-pixel steps and the pixel-by-pixel tail all take part).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imaging/render/Blend.h"
#include "imaging/render/PixelGrid.h"

namespace imaging {
namespace {

void referenceBlend(std::uint32_t s, std::uint8_t* d, int bpp, int k) {
  const int a = alphaOf(s);
  if (a == 0) return;
  const int src[4] = {blueOf(s), greenOf(s), redOf(s), a};
  const int channels = bpp == 4 ? 4 : 3;
  if (k < 255) {
    const int u = 255 - k * a / 255;
    for (int c = 0; c < channels; ++c) d[c] = static_cast<std::uint8_t>((u * d[c] + k * src[c]) / 255);
  } else if (a == 255) {
    for (int c = 0; c < channels; ++c) d[c] = static_cast<std::uint8_t>(src[c]);
  } else {
    for (int c = 0; c < channels; ++c) d[c] = static_cast<std::uint8_t>((255 - a) * d[c] / 255 + src[c]);
  }
}

std::uint32_t randomPremultiplied(std::mt19937& rng) {
  const int kind = static_cast<int>(rng() % 4);
  const int a = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<int>(rng() % 256);
  auto channel = [&] { return a == 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(a + 1)); };
  return packPixel(a, channel(), channel(), channel());
}

TEST(BlendRow, MatchesTheFormulasForEveryTargetAndStrength) {
  std::mt19937 rng(1234);
  for (int bpp : {3, 4}) {
    for (int k : {255, 254, 200, 127, 1}) {
      for (int count : {1, 3, 4, 7, 8, 9, 31, 64, 257}) {
        std::vector<std::uint32_t> source(static_cast<std::size_t>(count));
        // Runs of equal alpha kinds, so whole steps are transparent or opaque too.
        for (int i = 0; i < count; ++i)
          source[static_cast<std::size_t>(i)] = (i / 8) % 3 == 0 ? packPixel(255, 1, 2, 3)
                                                : (i / 8) % 3 == 1 ? randomPremultiplied(rng)
                                                                   : 0u;
        if (count % 2) source[0] = randomPremultiplied(rng);
        std::vector<std::uint8_t> target(static_cast<std::size_t>(count * bpp));
        for (auto& b : target) b = static_cast<std::uint8_t>(rng());
        std::vector<std::uint8_t> expected = target;
        for (int i = 0; i < count; ++i)
          referenceBlend(source[static_cast<std::size_t>(i)], &expected[static_cast<std::size_t>(i * bpp)], bpp, k);
        blendRow(source.data(), target.data(), count, bpp, k, nullptr);
        ASSERT_EQ(target, expected) << "bpp " << bpp << " k " << k << " count " << count;
      }
    }
  }
}

TEST(BlendRow, GreyUsesTheRoundedWeightedSum) {
  const GrayWeights w = GetGrayScaleWeights(2);
  const std::uint32_t opaqueRed = packPixel(255, 255, 0, 0);
  std::uint8_t target[4] = {9, 9, 9, 9};
  blendRow(&opaqueRed, target, 1, 4, 255, &w);
  EXPECT_EQ((std::vector<int>{target[0], target[1], target[2], target[3]}), (std::vector<int>{85, 85, 85, 255}));
  // Half transparent at K = 255 over white: (255 - 128) x 255 / 255 + gray.
  const std::uint32_t half = packPixel(128, 128, 0, 0);
  std::uint8_t white[3] = {255, 255, 255};
  blendRow(&half, white, 1, 3, 255, &w);
  EXPECT_EQ(white[0], 127 + 43);  // 128 x 0.333 = 42.6 -> 43
  EXPECT_EQ(GetGrayScaleWeights(99).red, GetGrayScaleWeights(0).red);
}

}  // namespace
}  // namespace imaging
