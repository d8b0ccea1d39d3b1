// Row reconstruction. The first row of a pass has an all-zero row above it,
// which turns Up into None, and Paeth into Sub; those cases skip the zero row.
#include "imaging/codecs/png/PngUnfilter.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imaging::png {
namespace {

void unfilterSub(std::uint8_t* row, std::size_t n, unsigned d) {
  for (std::size_t i = d; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - d]);
}

void unfilterUp(std::uint8_t* row, const std::uint8_t* up, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + up[i]);
}

void unfilterAverage(std::uint8_t* row, const std::uint8_t* up, std::size_t n, unsigned d) {
  if (!up) {
    for (std::size_t i = d; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + (row[i - d] >> 1));
    return;
  }
  const std::size_t head = d < n ? d : n;
  for (std::size_t i = 0; i < head; ++i) row[i] = static_cast<std::uint8_t>(row[i] + (up[i] >> 1));
  for (std::size_t i = d; i < n; ++i)
    row[i] = static_cast<std::uint8_t>(row[i] + ((unsigned(row[i - d]) + up[i]) >> 1));
}

#if defined(__SSE2__)
// Paeth for whole pixels of 3 or 4 bytes, one pixel per step in 16-bit lanes.
// With b - c and a - c the predictor's three distances are |b - c|, |a - c|
// and |(b - c) + (a - c)|; the first smallest wins, in the order a, b, c.
template <unsigned Bytes>
void unfilterPaethPixels(std::uint8_t* row, const std::uint8_t* up, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  // Three-byte pixels are put together in a register: copying them into a
  // zeroed word in memory and loading that word back stalls on every pixel.
  auto load = [&](const std::uint8_t* p) {
    std::uint32_t v;
    if constexpr (Bytes == 4) {
      std::memcpy(&v, p, 4);
    } else {
      v = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
    }
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), zero);
  };
  auto absolute = [](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); };
  __m128i a = zero, c = zero;
  for (std::size_t i = 0; i + Bytes <= n; i += Bytes) {
    const __m128i b = load(up + i);
    const __m128i x = load(row + i);
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    const __m128i pa = absolute(bc), pb = absolute(ac), pc = absolute(_mm_add_epi16(bc, ac));
    const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    const __m128i useA = _mm_cmpeq_epi16(smallest, pa);
    const __m128i useB = _mm_andnot_si128(useA, _mm_cmpeq_epi16(smallest, pb));
    const __m128i useC = _mm_andnot_si128(_mm_or_si128(useA, useB), _mm_set1_epi16(-1));
    const __m128i predicted = _mm_or_si128(_mm_or_si128(_mm_and_si128(useA, a), _mm_and_si128(useB, b)),
                                           _mm_and_si128(useC, c));
    const __m128i sum = _mm_and_si128(_mm_add_epi16(x, predicted), _mm_set1_epi16(0xFF));
    const auto packed = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, zero)));
    std::memcpy(row + i, &packed, Bytes);
    a = sum;
    c = b;
  }
}
#endif

void unfilterPaeth(std::uint8_t* row, const std::uint8_t* up, std::size_t n, unsigned d) {
#if defined(__SSE2__)
  // Rows of whole 3- or 4-byte pixels (8-bit RGB and RGBA) take the vector path.
  if (d == 3 && n % 3 == 0) return unfilterPaethPixels<3>(row, up, n);
  if (d == 4 && n % 4 == 0) return unfilterPaethPixels<4>(row, up, n);
#endif
  const std::size_t head = d < n ? d : n;
  // Left and upper-left are 0 before the row's start, so the predictor is up.
  for (std::size_t i = 0; i < head; ++i) row[i] = static_cast<std::uint8_t>(row[i] + up[i]);
  for (std::size_t i = d; i < n; ++i)
    row[i] = static_cast<std::uint8_t>(row[i] + paethPredictor(row[i - d], up[i], up[i - d]));
}

}  // namespace

bool unfilterRow(std::uint8_t* row, const std::uint8_t* previous, std::size_t rowBytes, unsigned distance,
                 bool rejectUnknownFilters) {
  const std::uint8_t filter = row[0];
  std::uint8_t* bytes = row + 1;
  switch (filter) {
    case 0: break;
    case 1: unfilterSub(bytes, rowBytes, distance); break;
    case 2:
      if (previous) unfilterUp(bytes, previous, rowBytes);
      break;
    case 3: unfilterAverage(bytes, previous, rowBytes, distance); break;
    case 4:
      if (previous)
        unfilterPaeth(bytes, previous, rowBytes, distance);
      else
        unfilterSub(bytes, rowBytes, distance);
      break;
    default:
      if (rejectUnknownFilters) return false;
      break;
  }
  return true;
}

bool unfilterRows(std::uint8_t* data, std::size_t rows, std::size_t rowBytes, unsigned distance,
                  bool rejectUnknownFilters) {
  const std::uint8_t* previous = nullptr;  // nullptr: the zero row above the first
  for (std::size_t r = 0; r < rows; ++r) {
    std::uint8_t* row = data + r * (rowBytes + 1);
    if (!unfilterRow(row, previous, rowBytes, distance, rejectUnknownFilters)) return false;
    previous = row + 1;
  }
  return true;
}

}  // namespace imaging::png
