#include "imaging/render/Blend.h"

#include <algorithm>

#include "imaging/render/PixelGrid.h"

namespace imaging {

namespace {

inline std::uint8_t byteOf(int v) { return static_cast<std::uint8_t>(std::min(v, 255)); }

// The common case gets its own loop: no grey, full strength. Division by the
// constant 255 compiles to a multiply and shift, so it stays exact.
template <int Bpp>
void blendPlain(const std::uint32_t* source, std::uint8_t* d, int count) {
  for (int i = 0; i < count; ++i, d += Bpp) {
    const std::uint32_t p = source[i];
    const unsigned a = p >> 24;
    if (a == 0) continue;
    if (a == 255) {
      d[0] = static_cast<std::uint8_t>(p);
      d[1] = static_cast<std::uint8_t>(p >> 8);
      d[2] = static_cast<std::uint8_t>(p >> 16);
      if constexpr (Bpp == 4) d[3] = 255;
      continue;
    }
    const unsigned inverse = 255 - a;
    d[0] = byteOf(static_cast<int>(inverse * d[0] / 255 + (p & 255)));
    d[1] = byteOf(static_cast<int>(inverse * d[1] / 255 + ((p >> 8) & 255)));
    d[2] = byteOf(static_cast<int>(inverse * d[2] / 255 + ((p >> 16) & 255)));
    if constexpr (Bpp == 4) d[3] = byteOf(static_cast<int>(inverse * d[3] / 255 + a));
  }
}

template <int Bpp>
void blendConstant(const std::uint32_t* source, std::uint8_t* d, int count, unsigned k) {
  for (int i = 0; i < count; ++i, d += Bpp) {
    const std::uint32_t p = source[i];
    const unsigned a = p >> 24;
    if (a == 0) continue;
    const unsigned u = 255 - k * a / 255;
    d[0] = byteOf(static_cast<int>((u * d[0] + k * (p & 255)) / 255));
    d[1] = byteOf(static_cast<int>((u * d[1] + k * ((p >> 8) & 255)) / 255));
    d[2] = byteOf(static_cast<int>((u * d[2] + k * ((p >> 16) & 255)) / 255));
    if constexpr (Bpp == 4) d[3] = byteOf(static_cast<int>((u * d[3] + k * a) / 255));
  }
}

void blendGray(const std::uint32_t* source, std::uint8_t* d, int count, int bpp, int k,
               const GrayWeights& w) {
  for (int i = 0; i < count; ++i, d += bpp) {
    const std::uint32_t p = source[i];
    const int a = alphaOf(p);
    if (a == 0) continue;
    const int sum = grayLevel(w, redOf(p), greenOf(p), blueOf(p));
    const int gray = sum & 255;
    if (k < 255) {
      const int u = 255 - k * a / 255;
      for (int c = 0; c < 3; ++c) d[c] = byteOf((u * d[c] + k * gray) / 255);
      if (bpp == 4) d[3] = byteOf((u * d[3] + k * a) / 255);
    } else if (a == 255) {
      for (int c = 0; c < 3; ++c) d[c] = byteOf(sum);
      if (bpp == 4) d[3] = 255;
    } else {
      for (int c = 0; c < 3; ++c) d[c] = byteOf((255 - a) * d[c] / 255 + gray);
      if (bpp == 4) d[3] = byteOf((255 - a) * d[3] / 255 + a);
    }
  }
}

}  // namespace

void blendRow(const std::uint32_t* source, std::uint8_t* target, int count, int targetBytesPerPixel,
              int k, const GrayWeights* grey) {
  if (grey) {
    blendGray(source, target, count, targetBytesPerPixel, k, *grey);
  } else if (k >= 255) {
    if (targetBytesPerPixel == 4)
      blendPlain<4>(source, target, count);
    else
      blendPlain<3>(source, target, count);
  } else if (targetBytesPerPixel == 4) {
    blendConstant<4>(source, target, count, static_cast<unsigned>(k));
  } else {
    blendConstant<3>(source, target, count, static_cast<unsigned>(k));
  }
}

}  // namespace imaging
