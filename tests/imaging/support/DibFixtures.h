// Small helpers the imaging tests share: building DIBs pixel by pixel,
// reading them back in picture coordinates, and the four ways of drawing
// (graphics library on or off, AlphaBlend on or off) every pixel test runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/dib/c32bppDIB.h"

namespace imaging::test {

// Premultiplied 0xAARRGGBB.
constexpr std::uint32_t argb(int a, int r, int g, int b) {
  return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
         (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

inline void put(c32bppDIB& dib, int x, int y, std::uint32_t p) {
  dib.pixels()[static_cast<std::size_t>(dib.Height() - 1 - y) * dib.Width() + x] = p;
}
inline std::uint32_t at(const c32bppDIB& dib, int x, int y) {
  return dib.pixels()[static_cast<std::size_t>(dib.Height() - 1 - y) * dib.Width() + x];
}

// A DIB of w x h filled by f(x, y) (picture coordinates).
inline std::unique_ptr<c32bppDIB> makeDib(int w, int h,
                                          const std::function<std::uint32_t(int, int)>& f) {
  auto dib = std::make_unique<c32bppDIB>();
  EXPECT_TRUE(dib->InitializeDIB(w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) put(*dib, x, y, f(x, y));
  return dib;
}
inline std::unique_ptr<c32bppDIB> solidDib(int w, int h, std::uint32_t p) {
  return makeDib(w, h, [p](int, int) { return p; });
}

struct Way {
  bool gdiplus;
  bool alphaBlend;
};
inline std::string wayName(const Way& w) {
  return std::string(w.gdiplus ? "GdiPlus" : "NoGdiPlus") + (w.alphaBlend ? "AlphaBlend" : "NoAlphaBlend");
}
inline const std::vector<Way>& allWays() {
  static const std::vector<Way> ways = {{true, true}, {true, false}, {false, true}, {false, false}};
  return ways;
}
inline void applyWay(c32bppDIB& dib, const Way& w, bool highQuality = false) {
  dib.setGDIplusEnabled(w.gdiplus);
  dib.setAlphaBlendFriendly(w.alphaBlend);
  dib.setHighQualityInterpolation(highQuality);
}

// Every channel within tolerance.
inline ::testing::AssertionResult pixelNear(std::uint32_t actual, std::uint32_t expected,
                                            int tolerance = 1) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((actual >> shift) & 255), e = static_cast<int>((expected >> shift) & 255);
    if (std::abs(a - e) > tolerance) {
      char text[64];
      std::snprintf(text, sizeof text, "%08X vs expected %08X", actual, expected);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace imaging::test
