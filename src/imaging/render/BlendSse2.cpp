// Four pixels at a time onto 32-bit targets with SSE2: the fallback for
// processors without AVX2 and the finisher for what the wider kernels leave.
#include "imaging/render/BlendKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include "imaging/render/BlendDivide.h"
#endif

namespace imaging::blend {

#if defined(__SSE2__)
namespace {

inline __m128i divide255(__m128i x) {
  return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(kDivide255Magic)), kDivide255Shift);
}
inline __m128i alphaOfLanes(__m128i pixels16) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels16, 0xFF), 0xFF);
}

}  // namespace

// All four bytes (alpha included) follow d = (255 - a) d / 255 + s, or
// d = (u d + K s) / 255 with u = 255 - K a / 255; pixels with alpha 0 keep
// the target. Products stay below 65536 except for colour above alpha at
// K < 255, where the saturating add pins the sum and the result still packs
// to 255, as the scalar clamp does.
int blendSse2(const std::uint32_t* source, std::uint8_t* target, int count, int k) {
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
        halves[h] = _mm_add_epi16(divide255(_mm_mullo_epi16(_mm_sub_epi16(c255, a16), d16)), s16);
      } else {
        const __m128i u = _mm_sub_epi16(c255, divide255(_mm_mullo_epi16(kk, a16)));
        halves[h] = divide255(_mm_adds_epu16(_mm_mullo_epi16(u, d16), _mm_mullo_epi16(kk, s16)));
      }
    }
    const __m128i blended = _mm_packus_epi16(halves[0], halves[1]);
    const __m128i result =
        _mm_or_si128(_mm_and_si128(transparent, d), _mm_andnot_si128(transparent, blended));
    _mm_storeu_si128(to, result);
  }
  return i;
}
#else
int blendSse2(const std::uint32_t*, std::uint8_t*, int, int) { return 0; }
#endif

}  // namespace imaging::blend
