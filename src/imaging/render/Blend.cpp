// The own blend: per-row dispatch to the widest vector kernel this processor
// runs, and the scalar loops that define the arithmetic (grey, 24-bit
// targets and whatever the vector kernels leave).
#include "imaging/render/Blend.h"

#include <algorithm>

#include "imaging/render/BlendKernels.h"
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

// The scalar loops for 32-bit targets, used for what the vector kernels
// leave and on processors that have none.
void blendScalar32(const std::uint32_t* source, std::uint8_t* target, int count, int k) {
  if (k >= 255)
    blendPlain<4>(source, target, count);
  else
    blendConstant<4>(source, target, count, static_cast<unsigned>(k));
}

}  // namespace

namespace blend {

bool available(Kernel kernel) {
  switch (kernel) {
#if defined(__x86_64__)
    case Kernel::Avx512: {
      static const bool present =
          __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
      return present;
    }
#endif
#if defined(__x86_64__) || defined(__i386__)
    case Kernel::Avx2: {
      static const bool present = __builtin_cpu_supports("avx2");
      return present;
    }
#endif
#if defined(__SSE2__)
    case Kernel::Sse2:
      return true;
#endif
    case Kernel::Scalar:
      return true;
    default:
      return false;
  }
}

void blendRow32(Kernel kernel, const std::uint32_t* source, std::uint8_t* target, int count, int k) {
  int done = 0;
  switch (kernel) {
    case Kernel::Avx512: done = blendAvx512(source, target, count, k); break;
    case Kernel::Avx2: done = blendAvx2(source, target, count, k); break;
    case Kernel::Sse2: done = blendSse2(source, target, count, k); break;
    case Kernel::Scalar: break;
  }
  blendScalar32(source + done, target + static_cast<std::size_t>(done) * 4, count - done, k);
}

}  // namespace blend

void blendRow(const std::uint32_t* source, std::uint8_t* target, int count, int targetBytesPerPixel,
              int k, const GrayWeights* grey) {
  if (!grey && targetBytesPerPixel == 4) {
    // The widest kernel does the bulk; a narrower one takes what it leaves
    // (AVX2 leaves up to seven pixels, which SSE2 and the scalar loop finish).
    int done = 0;
    if (blend::available(blend::Kernel::Avx512)) {
      done = blend::blendAvx512(source, target, count, k);
    } else if (blend::available(blend::Kernel::Avx2)) {
      done = blend::blendAvx2(source, target, count, k);
    }
    done += blend::blendSse2(source + done, target + static_cast<std::size_t>(done) * 4, count - done, k);
    blendScalar32(source + done, target + static_cast<std::size_t>(done) * 4, count - done, k);
    return;
  }
  if (grey) {
    blendGray(source, target, count, targetBytesPerPixel, k, *grey);
  } else if (k >= 255) {
    blendPlain<3>(source, target, count);
  } else {
    blendConstant<3>(source, target, count, static_cast<unsigned>(k));
  }
}

}  // namespace imaging
