// Sixteen pixels (one cache line) at a time onto 32-bit targets with
// AVX-512BW, checked once at run time. Mask registers let transparent pixels
// keep the target without a select, and let the last partial step use
// masked loads and stores, so this kernel finishes every row by itself.
#include "imaging/render/BlendKernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "imaging/render/BlendDivide.h"
#define VELMORA_AVX512 __attribute__((target("avx512f,avx512bw")))
#endif

namespace imaging::blend {

#if defined(VELMORA_AVX512)
namespace {

VELMORA_AVX512 inline __m512i divide255(__m512i x) {
  return _mm512_srli_epi16(_mm512_mulhi_epu16(x, _mm512_set1_epi16(kDivide255Magic)),
                           kDivide255Shift);
}

// K = 255: d = (255 - a) d / 255 + s on all four bytes, the even bytes
// (blue, red) and odd bytes (green, alpha) multiplied in place in 16-bit
// lanes instead of unpacked and packed again; the byte-saturating add is the
// scalar clamp at 255. (255 - a) d stays below 65026, so each quotient fits
// its byte.
VELMORA_AVX512 inline __m512i blendFull(__m512i s, __m512i d) {
  const __m512i lowBytes = _mm512_set1_epi16(0x00FF);
  const __m512i magic = _mm512_set1_epi16(kDivide255Magic);
  // Each pixel's alpha byte (3, 7, 11, 15 in each 128-bit lane) into both of
  // its 16-bit lanes, high bytes zero (an index byte 0xFF gives 0).
  const __m512i alphaToLanes = _mm512_set4_epi32(static_cast<int>(0xFF0FFF0Fu), static_cast<int>(0xFF0BFF0Bu),
                                                 static_cast<int>(0xFF07FF07u), static_cast<int>(0xFF03FF03u));
  const __m512i inverse = _mm512_shuffle_epi8(_mm512_xor_si512(s, _mm512_set1_epi32(-1)), alphaToLanes);
  const __m512i even = _mm512_mulhi_epu16(_mm512_mullo_epi16(_mm512_and_si512(d, lowBytes), inverse), magic);
  const __m512i odd = _mm512_mulhi_epu16(_mm512_mullo_epi16(_mm512_srli_epi16(d, 8), inverse), magic);
  // even >> 7 is the quotient in the low byte; odd << 1 with the low byte
  // cleared is the quotient moved to the high byte. 0xF4 = A | (B & ~C).
  const __m512i quotients = _mm512_ternarylogic_epi32(_mm512_srli_epi16(even, kDivide255Shift),
                                                      _mm512_slli_epi16(odd, 1), lowBytes, 0xF4);
  return _mm512_adds_epu8(quotients, s);
}

// K < 255: u = 255 - K a / 255 and d = (u d + K s) / 255, unpacked to
// 16-bit lanes; the saturating add keeps colour above alpha at 255.
VELMORA_AVX512 inline __m512i blendConstant(__m512i s, __m512i d, __m512i kk) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i c255 = _mm512_set1_epi16(255);
  // The alpha word (6-7, 14-15 of each 128-bit lane) into the pixel's four words.
  const __m512i alphaShuffle = _mm512_set4_epi32(0x0F0E0F0E, 0x0F0E0F0E, 0x07060706, 0x07060706);
  const __m512i sLo = _mm512_unpacklo_epi8(s, zero), sHi = _mm512_unpackhi_epi8(s, zero);
  const __m512i dLo = _mm512_unpacklo_epi8(d, zero), dHi = _mm512_unpackhi_epi8(d, zero);
  const __m512i aLo = _mm512_shuffle_epi8(sLo, alphaShuffle), aHi = _mm512_shuffle_epi8(sHi, alphaShuffle);
  const __m512i uLo = _mm512_sub_epi16(c255, divide255(_mm512_mullo_epi16(kk, aLo)));
  const __m512i uHi = _mm512_sub_epi16(c255, divide255(_mm512_mullo_epi16(kk, aHi)));
  const __m512i rLo = divide255(_mm512_adds_epu16(_mm512_mullo_epi16(uLo, dLo), _mm512_mullo_epi16(kk, sLo)));
  const __m512i rHi = divide255(_mm512_adds_epu16(_mm512_mullo_epi16(uHi, dHi), _mm512_mullo_epi16(kk, sHi)));
  return _mm512_packus_epi16(rLo, rHi);  // packs within 128-bit lanes: pixels keep their places
}

// One step of up to sixteen pixels; inRow masks off what lies past the row
// end, so the last step reads and writes only the pixels that remain.
template <bool Full>
VELMORA_AVX512 inline void blendStep(const std::uint32_t* from, std::uint8_t* to, __mmask16 inRow,
                                     __m512i kk) {
  const __m512i alphaMask = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  const __m512i s = inRow == 0xFFFF ? _mm512_loadu_si512(from) : _mm512_maskz_loadu_epi32(inRow, from);
  const __mmask16 visible = _mm512_test_epi32_mask(s, alphaMask);
  if (visible == 0) return;
  // Alpha 255 is exactly the pixels at or above 0xFF000000.
  if (Full && _mm512_cmpge_epu32_mask(s, alphaMask) == 0xFFFF) {
    _mm512_storeu_si512(to, s);
    return;
  }
  const __m512i d = _mm512_maskz_loadu_epi32(visible, to);
  const __m512i blended = Full ? blendFull(s, d) : blendConstant(s, d, kk);
  _mm512_mask_storeu_epi32(to, visible, blended);  // transparent pixels keep the target
}

template <bool Full>
VELMORA_AVX512 int blendSixteen(const std::uint32_t* source, std::uint8_t* target, int count, int k) {
  const __m512i kk = _mm512_set1_epi16(static_cast<short>(k));
  int i = 0;
  for (; i + 16 <= count; i += 16)
    blendStep<Full>(source + i, target + static_cast<std::size_t>(i) * 4, 0xFFFF, kk);
  if (i < count)
    blendStep<Full>(source + i, target + static_cast<std::size_t>(i) * 4,
                    static_cast<__mmask16>((1u << (count - i)) - 1), kk);
  return count;
}

}  // namespace

int blendAvx512(const std::uint32_t* source, std::uint8_t* target, int count, int k) {
  if (count <= 0) return 0;
  return k >= 255 ? blendSixteen<true>(source, target, count, 255)
                  : blendSixteen<false>(source, target, count, k);
}
#else
int blendAvx512(const std::uint32_t*, std::uint8_t*, int, int) { return 0; }
#endif

}  // namespace imaging::blend
