#include "imaging/render/Blend.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELMORA_BLEND_AVX2 1
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Four pixels at a time onto 32-bit targets, bit for bit the scalar
// formulas: all four bytes (alpha included) follow d = (255 - a) d / 255 + s,
// or d = (u d + K s) / 255 with u = 255 - K a / 255; pixels with alpha 0 keep
// the target. With colour <= alpha no sum exceeds 65279, so 16-bit lanes
// suffice, and the division by 255 is an exact multiply-high and shift.
inline __m128i div255(__m128i x) {
  // (x * 0x8081) >> 23 equals x / 255 for every 16-bit x.
  return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}
inline __m128i alphaOfLanes(__m128i pixels16) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels16, 0xFF), 0xFF);
}

// Returns how many pixels were blended (a multiple of four).
int blendFourAtATime(const std::uint32_t* source, std::uint8_t* target, int count, int k) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i c255 = _mm_set1_epi16(255);
  const __m128i kk = _mm_set1_epi16(static_cast<short>(k));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    const __m128i alphas = _mm_and_si128(s, alphaMask);
    const __m128i transparent = _mm_cmpeq_epi32(alphas, zero);
    if (_mm_movemask_epi8(transparent) == 0xFFFF) continue;
    __m128i* to = reinterpret_cast<__m128i*>(target + static_cast<std::size_t>(i) * 4);
    if (k == 255 && _mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alphaMask)) == 0xFFFF) {
      _mm_storeu_si128(to, s);
      continue;
    }
    const __m128i d = _mm_loadu_si128(to);
    __m128i halves[2];
    for (int h = 0; h < 2; ++h) {
      const __m128i s16 = h ? _mm_unpackhi_epi8(s, zero) : _mm_unpacklo_epi8(s, zero);
      const __m128i d16 = h ? _mm_unpackhi_epi8(d, zero) : _mm_unpacklo_epi8(d, zero);
      const __m128i a16 = alphaOfLanes(s16);
      if (k == 255) {
        halves[h] = _mm_add_epi16(div255(_mm_mullo_epi16(_mm_sub_epi16(c255, a16), d16)), s16);
      } else {
        const __m128i u = _mm_sub_epi16(c255, div255(_mm_mullo_epi16(kk, a16)));
        halves[h] = div255(_mm_adds_epu16(_mm_mullo_epi16(u, d16), _mm_mullo_epi16(kk, s16)));
      }
    }
    const __m128i blended = _mm_packus_epi16(halves[0], halves[1]);
    const __m128i result =
        _mm_or_si128(_mm_and_si128(transparent, d), _mm_andnot_si128(transparent, blended));
    _mm_storeu_si128(to, result);
  }
  return i;
}
#endif

#if defined(VELMORA_BLEND_AVX2)
// The same as blendFourAtATime with eight pixels per step, for processors
// that have AVX2 (checked once at run time). Unpacking and packing work
// within 128-bit halves, which keeps every pixel in its place.
__attribute__((target("avx2"))) inline __m256i div255x(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

template <bool Full>
__attribute__((target("avx2"))) int blendEightAtATime(const std::uint32_t* source,
                                                      std::uint8_t* target, int count, int k) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i c255 = _mm256_set1_epi16(255);
  const __m256i kk = _mm256_set1_epi16(static_cast<short>(k));
  const __m256i alphaShuffle = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,
                                                6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
    if (_mm256_testz_si256(s, alphaMask)) continue;  // all eight transparent
    auto* to = reinterpret_cast<__m256i*>(target + static_cast<std::size_t>(i) * 4);
    if (Full && _mm256_testc_si256(s, alphaMask)) {  // all eight opaque
      _mm256_storeu_si256(to, s);
      continue;
    }
    const __m256i transparent = _mm256_cmpeq_epi32(_mm256_and_si256(s, alphaMask), zero);
    const __m256i d = _mm256_loadu_si256(to);
    const __m256i sLo = _mm256_unpacklo_epi8(s, zero), sHi = _mm256_unpackhi_epi8(s, zero);
    const __m256i dLo = _mm256_unpacklo_epi8(d, zero), dHi = _mm256_unpackhi_epi8(d, zero);
    const __m256i aLo = _mm256_shuffle_epi8(sLo, alphaShuffle), aHi = _mm256_shuffle_epi8(sHi, alphaShuffle);
    __m256i rLo, rHi;
    if constexpr (Full) {
      rLo = _mm256_add_epi16(div255x(_mm256_mullo_epi16(_mm256_sub_epi16(c255, aLo), dLo)), sLo);
      rHi = _mm256_add_epi16(div255x(_mm256_mullo_epi16(_mm256_sub_epi16(c255, aHi), dHi)), sHi);
    } else {
      const __m256i uLo = _mm256_sub_epi16(c255, div255x(_mm256_mullo_epi16(kk, aLo)));
      const __m256i uHi = _mm256_sub_epi16(c255, div255x(_mm256_mullo_epi16(kk, aHi)));
      rLo = div255x(_mm256_adds_epu16(_mm256_mullo_epi16(uLo, dLo), _mm256_mullo_epi16(kk, sLo)));
      rHi = div255x(_mm256_adds_epu16(_mm256_mullo_epi16(uHi, dHi), _mm256_mullo_epi16(kk, sHi)));
    }
    const __m256i blended = _mm256_packus_epi16(rLo, rHi);
    // Transparent pixels keep the target; most mixed steps have none.
    _mm256_storeu_si256(to, _mm256_testz_si256(transparent, transparent)
                                ? blended
                                : _mm256_blendv_epi8(blended, d, transparent));
  }
  return i;
}

bool hasAvx2() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}
#endif

}  // namespace

void blendRow(const std::uint32_t* source, std::uint8_t* target, int count, int targetBytesPerPixel,
              int k, const GrayWeights* grey) {
#if defined(VELMORA_BLEND_AVX2)
  if (!grey && targetBytesPerPixel == 4 && hasAvx2()) {
    const int done = k >= 255 ? blendEightAtATime<true>(source, target, count, 255)
                              : blendEightAtATime<false>(source, target, count, k);
    source += done;
    target += static_cast<std::size_t>(done) * 4;
    count -= done;
  }
#endif
#if defined(__SSE2__)
  if (!grey && targetBytesPerPixel == 4) {
    const int done = blendFourAtATime(source, target, count, k);
    source += done;
    target += static_cast<std::size_t>(done) * 4;
    count -= done;
  }
#endif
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
