// Every vector blend kernel this processor runs against the blend formulas
// written out with plain integers: every alpha against every target byte,
// rows of every length up to a few steps at unaligned starts (so the masked
// or narrower tails take part), and sources that are not premultiplied
// (colour above alpha, colour under alpha 0), which must clamp and skip
// exactly as the scalar code does.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imaging/render/BlendKernels.h"
#include "imaging/render/PixelGrid.h"

namespace imaging {
namespace {

using blend::Kernel;

std::uint8_t referenceChannel(int s, int d, int a, int k) {
  const int v = k >= 255 ? (255 - a) * d / 255 + s : ((255 - k * a / 255) * d + k * s) / 255;
  return static_cast<std::uint8_t>(std::min(v, 255));
}

std::vector<std::uint8_t> referenceBlend(const std::vector<std::uint32_t>& source,
                                         std::vector<std::uint8_t> target, int k) {
  for (std::size_t i = 0; i < source.size(); ++i) {
    const std::uint32_t s = source[i];
    const int a = alphaOf(s);
    if (a == 0) continue;
    const int channels[4] = {blueOf(s), greenOf(s), redOf(s), a};
    if (k >= 255 && a == 255) {
      for (int c = 0; c < 4; ++c) target[i * 4 + c] = static_cast<std::uint8_t>(channels[c]);
      continue;
    }
    for (int c = 0; c < 4; ++c) target[i * 4 + c] = referenceChannel(channels[c], target[i * 4 + c], a, k);
  }
  return target;
}

class VectorBlend : public testing::TestWithParam<Kernel> {
 protected:
  void SetUp() override {
    if (!blend::available(GetParam())) GTEST_SKIP() << "this processor lacks the instruction set";
  }
  void expectFormulas(const std::vector<std::uint32_t>& source, const std::vector<std::uint8_t>& target,
                      int k, const char* what) {
    const auto expected = referenceBlend(source, target, k);
    auto actual = target;
    blend::blendRow32(GetParam(), source.data(), actual.data(), static_cast<int>(source.size()), k);
    for (std::size_t i = 0; i < actual.size(); ++i)
      ASSERT_EQ(int{actual[i]}, int{expected[i]})
          << what << ", k " << k << ", pixel " << i / 4 << " byte " << i % 4 << " of "
          << source.size() << ", source " << std::hex << source[i / 4];
  }
};

constexpr int kStrengths[] = {255, 254, 200, 127, 1};

TEST_P(VectorBlend, EveryAlphaOverEveryTargetByte) {
  // Pixel a * 256 + t: alpha a over target bytes t (and neighbours of t, so
  // each channel sees a different value); colours at, under and above alpha.
  std::mt19937 rng(7);
  std::vector<std::uint32_t> source(65536);
  std::vector<std::uint8_t> target(source.size() * 4);
  for (int a = 0; a < 256; ++a) {
    for (int t = 0; t < 256; ++t) {
      const std::size_t i = static_cast<std::size_t>(a * 256 + t);
      auto colour = [&](int which) {
        switch ((t + which) % 4) {
          case 0: return a;
          case 1: return static_cast<int>(rng() % static_cast<unsigned>(a + 1));
          case 2: return static_cast<int>(rng() % 256);  // may exceed alpha
          default: return 0;
        }
      };
      source[i] = packPixel(a, colour(0), colour(1), colour(2));
      for (int c = 0; c < 4; ++c) target[i * 4 + c] = static_cast<std::uint8_t>((t + 85 * c) & 255);
    }
  }
  for (int k : kStrengths) expectFormulas(source, target, k, "every alpha");
}

TEST_P(VectorBlend, RowsOfEveryLengthAtUnalignedStarts) {
  std::mt19937 rng(99);
  auto pixel = [&](int kind) -> std::uint32_t {
    const int a = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<int>(rng() % 256);
    auto channel = [&] { return a == 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(a + 1)); };
    return packPixel(a, channel(), channel(), channel());
  };
  for (int length = 1; length <= 70; ++length) {
    for (int start = 0; start < 3; ++start) {
      // Runs of one kind, so whole steps are transparent, opaque or mixed.
      const int runLength = 1 + static_cast<int>(rng() % 20);
      std::vector<std::uint32_t> padded(static_cast<std::size_t>(start + length));
      for (int i = 0; i < start + length; ++i) padded[static_cast<std::size_t>(i)] = pixel((i / runLength) % 3);
      const std::vector<std::uint32_t> source(padded.begin() + start, padded.end());
      std::vector<std::uint8_t> target(source.size() * 4);
      for (auto& b : target) b = static_cast<std::uint8_t>(rng());
      for (int k : kStrengths) {
        // Blend from an unaligned address inside a larger buffer, and check
        // that nothing past the row's end was touched.
        std::vector<std::uint32_t> sourceBuffer(source.size() + 20, 0xFF123456u);
        std::vector<std::uint8_t> targetBuffer(target.size() + 4 * 20 + 4, 0xA5);
        std::copy(source.begin(), source.end(), sourceBuffer.begin() + start);
        std::copy(target.begin(), target.end(), targetBuffer.begin() + start * 4 + 1);
        blend::blendRow32(GetParam(), sourceBuffer.data() + start, targetBuffer.data() + start * 4 + 1,
                          length, k);
        const auto expected = referenceBlend(source, target, k);
        for (std::size_t i = 0; i < targetBuffer.size(); ++i) {
          const std::size_t first = static_cast<std::size_t>(start * 4 + 1);
          const bool inRow = i >= first && i < first + expected.size();
          ASSERT_EQ(int{targetBuffer[i]}, inRow ? int{expected[i - first]} : 0xA5)
              << "length " << length << ", start " << start << ", k " << k << ", byte " << i;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, VectorBlend,
                         testing::Values(Kernel::Avx512, Kernel::Avx2, Kernel::Sse2, Kernel::Scalar),
                         [](const testing::TestParamInfo<Kernel>& info) {
                           switch (info.param) {
                             case Kernel::Avx512: return "Avx512";
                             case Kernel::Avx2: return "Avx2";
                             case Kernel::Sse2: return "Sse2";
                             default: return "Scalar";
                           }
                         });

}  // namespace
}  // namespace imaging
