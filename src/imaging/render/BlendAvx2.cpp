// Eight pixels at a time onto 32-bit targets with AVX2, for processors that
// have it but not AVX-512 (checked once at run time, so the build itself
// needs no AVX2 flag and the other code runs anywhere).
#include "imaging/render/BlendKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "imaging/render/BlendDivide.h"
#define VELMORA_AVX2 __attribute__((target("avx2")))
#endif

namespace imaging::blend {

#if defined(VELMORA_AVX2)
namespace {

VELMORA_AVX2 inline __m256i divide255(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(kDivide255Magic)),
                           kDivide255Shift);
}

// K = 255, at least one pixel neither transparent nor opaque: d = (255 - a)
// d / 255 + s on all four bytes. The target's even bytes (blue, red) and odd
// bytes (green, alpha) are multiplied in place in 16-bit lanes rather than
// unpacked and packed again, and s is added with byte saturation, which is
// the scalar clamp at 255. (255 - a) d stays below 65026, and the quotient
// fits its byte.
VELMORA_AVX2 inline __m256i blendFull(__m256i s, __m256i d) {
  const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
  const __m256i magic = _mm256_set1_epi16(kDivide255Magic);
  // Each pixel's alpha byte into both of its 16-bit lanes, high bytes zero.
  const __m256i alphaToLanes =
      _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1,  //
                       3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
  const __m256i inverse = _mm256_shuffle_epi8(_mm256_xor_si256(s, _mm256_set1_epi32(-1)), alphaToLanes);
  const __m256i even = _mm256_mulhi_epu16(_mm256_mullo_epi16(_mm256_and_si256(d, lowBytes), inverse), magic);
  const __m256i odd = _mm256_mulhi_epu16(_mm256_mullo_epi16(_mm256_srli_epi16(d, 8), inverse), magic);
  // even >> 7 is the quotient in the low byte; (odd << 1) masked is the
  // quotient moved to the high byte.
  const __m256i quotients = _mm256_or_si256(_mm256_srli_epi16(even, kDivide255Shift),
                                            _mm256_andnot_si256(lowBytes, _mm256_slli_epi16(odd, 1)));
  return _mm256_adds_epu8(quotients, s);
}

// K < 255: u = 255 - K a / 255 and d = (u d + K s) / 255, unpacked to
// 16-bit lanes; the saturating add keeps colour above alpha at 255.
VELMORA_AVX2 inline __m256i blendConstant(__m256i s, __m256i d, __m256i kk) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c255 = _mm256_set1_epi16(255);
  const __m256i alphaShuffle = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,
                                                6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  const __m256i sLo = _mm256_unpacklo_epi8(s, zero), sHi = _mm256_unpackhi_epi8(s, zero);
  const __m256i dLo = _mm256_unpacklo_epi8(d, zero), dHi = _mm256_unpackhi_epi8(d, zero);
  const __m256i aLo = _mm256_shuffle_epi8(sLo, alphaShuffle), aHi = _mm256_shuffle_epi8(sHi, alphaShuffle);
  const __m256i uLo = _mm256_sub_epi16(c255, divide255(_mm256_mullo_epi16(kk, aLo)));
  const __m256i uHi = _mm256_sub_epi16(c255, divide255(_mm256_mullo_epi16(kk, aHi)));
  const __m256i rLo = divide255(_mm256_adds_epu16(_mm256_mullo_epi16(uLo, dLo), _mm256_mullo_epi16(kk, sLo)));
  const __m256i rHi = divide255(_mm256_adds_epu16(_mm256_mullo_epi16(uHi, dHi), _mm256_mullo_epi16(kk, sHi)));
  return _mm256_packus_epi16(rLo, rHi);  // packs within 128-bit halves: pixels keep their places
}

template <bool Full>
VELMORA_AVX2 int blendEight(const std::uint32_t* source, std::uint8_t* target, int count, int k) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i kk = _mm256_set1_epi16(static_cast<short>(k));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
    if (_mm256_testz_si256(s, alphaMask)) continue;  // all eight transparent
    auto* to = reinterpret_cast<__m256i*>(target + static_cast<std::size_t>(i) * 4);
    if (Full && _mm256_testc_si256(s, alphaMask)) {  // all eight opaque
      _mm256_storeu_si256(to, s);
      continue;
    }
    const __m256i d = _mm256_loadu_si256(to);
    const __m256i blended = Full ? blendFull(s, d) : blendConstant(s, d, kk);
    // Transparent pixels keep the target; most mixed steps have none.
    const __m256i transparent = _mm256_cmpeq_epi32(_mm256_and_si256(s, alphaMask), zero);
    _mm256_storeu_si256(to, _mm256_testz_si256(transparent, transparent)
                                ? blended
                                : _mm256_blendv_epi8(blended, d, transparent));
  }
  return i;
}

}  // namespace

int blendAvx2(const std::uint32_t* source, std::uint8_t* target, int count, int k) {
  return k >= 255 ? blendEight<true>(source, target, count, 255)
                  : blendEight<false>(source, target, count, k);
}
#else
int blendAvx2(const std::uint32_t*, std::uint8_t*, int, int) { return 0; }
#endif

}  // namespace imaging::blend
