#include "imaging/render/Resample.h"

#include <cmath>
#include <cstddef>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace imaging {

namespace {

// One side of a bilinear sample: two columns (or rows) and their weights.
struct Tap {
  int first;
  int second;
  double firstWeight;
  double secondWeight;
};

// The bilinear scaler works in two passes: each source row it needs is
// interpolated across once (h = w0 b0 + w1 b1 per channel, in doubles), and
// every output row then mixes two such rows (v = wA hA + wB hB) and keeps the
// floor of each byte. This is the sample rule's weighted sum with the row and
// column weights applied one after the other; a lone column or row has
// weights 1 and 0, which changes nothing. Both passes have an AVX2 copy
// picked at run time; without fused multiply-adds the copies agree exactly.
// Spreads a row of pixels into doubles, four per pixel (blue, green, red,
// alpha), so the pass across works on whole pixels at once.
void spreadRowPlain(const std::uint32_t* row, int count, double* out) {
  for (int i = 0; i < count; ++i)
    for (int channel = 0; channel < 4; ++channel)
      out[i * 4 + channel] = static_cast<double>((row[i] >> (8 * channel)) & 255);
}

void interpolateAcrossPlain(const double* spread, const Tap* columns, int count, double* out) {
  for (int j = 0; j < count; ++j) {
    const Tap& c = columns[j];
    const double* p0 = spread + static_cast<std::ptrdiff_t>(c.first) * 4;
    const double* p1 = spread + static_cast<std::ptrdiff_t>(c.second) * 4;
    for (int channel = 0; channel < 4; ++channel)
      out[j * 4 + channel] = c.firstWeight * p0[channel] + c.secondWeight * p1[channel];
  }
}

#if defined(__x86_64__)
// The same arithmetic, one pixel (four doubles) per instruction: multiply,
// multiply, add, exactly as the plain loop does it.
__attribute__((target("avx2"))) void interpolateAcrossAvx2(const double* spread, const Tap* columns,
                                                           int count, double* out) {
  for (int j = 0; j < count; ++j) {
    const Tap& c = columns[j];
    const __m256d p0 = _mm256_loadu_pd(spread + static_cast<std::ptrdiff_t>(c.first) * 4);
    const __m256d p1 = _mm256_loadu_pd(spread + static_cast<std::ptrdiff_t>(c.second) * 4);
    const __m256d h = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(c.firstWeight), p0),
                                    _mm256_mul_pd(_mm256_set1_pd(c.secondWeight), p1));
    _mm256_storeu_pd(out + static_cast<std::ptrdiff_t>(j) * 4, h);
  }
}

__attribute__((target("avx2"))) void spreadRowAvx2(const std::uint32_t* row, int count, double* out) {
  for (int i = 0; i < count; ++i) {
    const __m128i bytes = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(row[i])));
    _mm256_storeu_pd(out + static_cast<std::ptrdiff_t>(i) * 4, _mm256_cvtepi32_pd(bytes));
  }
}

// v = wA hA + wB hB per channel, floored (truncated: never negative) and
// capped at 255, four channels per instruction.
__attribute__((target("avx2"))) void mixRowsAvx2(const double* a, const double* b, double weightA,
                                                 double weightB, int count, std::uint32_t* to) {
  const __m256d wa = _mm256_set1_pd(weightA), wb = _mm256_set1_pd(weightB);
  for (int j = 0; j < count; ++j) {
    const __m256d v = _mm256_add_pd(_mm256_mul_pd(wa, _mm256_loadu_pd(a + static_cast<std::ptrdiff_t>(j) * 4)),
                                    _mm256_mul_pd(wb, _mm256_loadu_pd(b + static_cast<std::ptrdiff_t>(j) * 4)));
    const __m128i ints = _mm256_cvttpd_epi32(v);
    const __m128i words = _mm_packus_epi32(ints, ints);
    to[j] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
  }
}
#endif

bool useAvx2() {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
#else
  return false;
#endif
}

void spreadRow(const std::uint32_t* row, int count, double* out) {
#if defined(__x86_64__)
  if (useAvx2()) return spreadRowAvx2(row, count, out);
#endif
  spreadRowPlain(row, count, out);
}

void interpolateAcross(const double* spread, const Tap* columns, int count, double* out) {
#if defined(__x86_64__)
  if (useAvx2()) return interpolateAcrossAvx2(spread, columns, count, out);
#endif
  interpolateAcrossPlain(spread, columns, count, out);
}

void mixRowsPlain(const double* a, const double* b, double weightA, double weightB, int count,
                  std::uint32_t* to) {
  for (int j = 0; j < count; ++j) {
    std::uint32_t result = 0;
    for (int channel = 0; channel < 4; ++channel) {
      const double sum = weightA * a[j * 4 + channel] + weightB * b[j * 4 + channel];
      const auto byte = static_cast<std::uint32_t>(sum);  // never negative: truncation is floor
      result |= (byte > 255 ? 255u : byte) << (8 * channel);
    }
    to[j] = result;
  }
}

void mixRows(const double* a, const double* b, double weightA, double weightB, int count,
             std::uint32_t* to) {
#if defined(__x86_64__)
  if (useAvx2()) return mixRowsAvx2(a, b, weightA, weightB, count, to);
#endif
  mixRowsPlain(a, b, weightA, weightB, count, to);
}

}  // namespace

void mirrorInto(PixelView source, int srcX, int srcY, int srcWidth, int srcHeight, bool mirrorX,
                bool mirrorY, std::uint32_t* out) {
  for (int i = 0; i < srcHeight; ++i) {
    const int pictureRow = mirrorY ? source.height - 1 - srcY - i : srcY + i;
    const std::uint32_t* from = source.memoryRow(source.height - 1 - pictureRow);
    std::uint32_t* to = out + static_cast<std::size_t>(srcHeight - 1 - i) * srcWidth;
    if (mirrorX) {
      const int first = source.width - 1 - srcX;
      for (int j = 0; j < srcWidth; ++j) to[j] = from[first - j];
    } else {
      std::copy(from + srcX, from + srcX + srcWidth, to);
    }
  }
}

std::uint32_t bilinearSample(PixelView source, double x, double y, int lastColumn, int lastRow) {
  const int xi = static_cast<int>(std::floor(x));
  const double fx = x - xi;
  const int yi = static_cast<int>(std::floor(y));
  const double fy = y - yi;

  int columns[2] = {xi, xi + 1};
  double columnWeights[2] = {1.0 - fx, fx};
  int columnCount = 2;
  if (xi == lastColumn) {
    columnWeights[0] = 1.0;
    columnCount = 1;
  }
  // Rows pair the same way as columns: a sample on a whole row is that row.
  int rows[2] = {yi, yi + 1};
  double rowWeights[2] = {1.0 - fy, fy};
  int rowCount = 2;
  if (yi == lastRow) {
    rowWeights[0] = 1.0;
    rowCount = 1;
  }

  double sums[4] = {0, 0, 0, 0};
  for (int r = 0; r < rowCount; ++r) {
    const std::uint32_t* row = source.memoryRow(rows[r]);
    for (int c = 0; c < columnCount; ++c) {
      const double w = rowWeights[r] * columnWeights[c];
      if (w == 0.0) continue;
      const std::uint32_t p = row[columns[c]];
      sums[0] += w * static_cast<double>(p & 255);
      sums[1] += w * static_cast<double>((p >> 8) & 255);
      sums[2] += w * static_cast<double>((p >> 16) & 255);
      sums[3] += w * static_cast<double>(p >> 24);
    }
  }
  std::uint32_t result = 0;
  for (int k = 0; k < 4; ++k) {
    const auto byte = static_cast<std::uint32_t>(std::floor(sums[k]));
    result |= (byte > 255 ? 255u : byte) << (8 * k);
  }
  return result;
}

bool scaleInto(PixelView source, int srcX, int srcY, int srcWidth, int srcHeight,
               const ScaleTarget& t, bool bilinear, std::uint32_t* out) {
  if (t.columns <= 0 || t.rows <= 0 || t.fullWidth <= 0 || t.fullHeight <= 0) return false;
  const double xs = static_cast<double>(srcWidth) / t.fullWidth;
  const double ys = static_cast<double>(srcHeight) / t.fullHeight;
  const int bottomRow = source.height - srcHeight - srcY;

  if (!bilinear) {
    // The source column of every output column is the same on every row.
    std::vector<int> columnOf(static_cast<std::size_t>(t.columns));
    for (int j = 0; j < t.columns; ++j)
      columnOf[static_cast<std::size_t>(j)] = static_cast<int>(std::floor((t.firstColumn + j) * xs + srcX));
    for (int r = 0; r < t.rows; ++r) {
      const std::uint32_t* from =
          source.memoryRow(static_cast<int>(std::floor((t.firstRow + r) * ys + bottomRow)));
      std::uint32_t* to = out + static_cast<std::size_t>(r) * t.columns;
      for (int j = 0; j < t.columns; ++j) to[j] = from[columnOf[static_cast<std::size_t>(j)]];
    }
    return true;
  }

  // Bilinear: the column and row halves of every sample are the same along a
  // row or a column, so they are worked out once. A lone column or row gets
  // weight 1 and a partner of weight 0 at the same place; adding 0 x byte
  // leaves every sum exactly as the sample-by-sample rule has it.
  const int lastColumn = srcX + srcWidth - 1;
  std::vector<Tap> columns(static_cast<std::size_t>(t.columns));
  for (int j = 0; j < t.columns; ++j) {
    const double x = (t.firstColumn + j) * xs + srcX;
    const int xi = static_cast<int>(std::floor(x));
    const double fx = x - xi;
    columns[static_cast<std::size_t>(j)] =
        xi == lastColumn ? Tap{xi, xi, 1.0, 0.0} : Tap{xi, xi + 1, 1.0 - fx, fx};
  }
  // Two interpolated source rows are kept; consecutive output rows mostly
  // reuse them.
  std::vector<double> across[2] = {std::vector<double>(static_cast<std::size_t>(t.columns) * 4),
                                   std::vector<double>(static_cast<std::size_t>(t.columns) * 4)};
  int rowIn[2] = {-1, -1};
  std::vector<double> spread(static_cast<std::size_t>(source.width) * 4);
  auto interpolated = [&](int sourceRow, int keep) -> const double* {
    for (int slot = 0; slot < 2; ++slot)
      if (rowIn[slot] == sourceRow) return across[slot].data();
    const int slot = rowIn[0] == keep ? 1 : 0;
    spreadRow(source.memoryRow(sourceRow), source.width, spread.data());
    interpolateAcross(spread.data(), columns.data(), t.columns, across[slot].data());
    rowIn[slot] = sourceRow;
    return across[slot].data();
  };
  const int lastRow = bottomRow + srcHeight - 1;
  for (int r = 0; r < t.rows; ++r) {
    const double y = (t.firstRow + r) * ys + bottomRow;
    const int yi = static_cast<int>(std::floor(y));
    const double fy = y - yi;
    const Tap row = yi == lastRow ? Tap{yi, yi, 1.0, 0.0} : Tap{yi, yi + 1, 1.0 - fy, fy};
    const double* a = interpolated(row.first, row.second);
    const double* b = interpolated(row.second, row.first);
    mixRows(a, b, row.firstWeight, row.secondWeight, t.columns,
            out + static_cast<std::size_t>(r) * t.columns);
  }
  return true;
}

void rotateInto(PixelView source, int srcX, int srcY, int srcWidth, int srcHeight, double xs,
                double ys, int wholeDegrees, bool bilinear, int size, std::uint32_t* out) {
  const double pi = 4.0 * std::atan(1.0);
  const int degrees = wholeDegrees % 360;
  const double theta = degrees * pi / -180.0;
  double cosT = std::cos(theta), sinT = std::sin(theta);
  if (degrees % 90 == 0) {
    // cos(-pi/2) comes out as 6e-17, not 0; on a quarter turn that residue
    // pushes whole edge rows just outside the source and drops them.
    cosT = std::round(cosT);
    sinT = std::round(sinT);
  }
  const int bottomRow = source.height - srcHeight - srcY;
  const int cx = srcWidth / 2 + srcX, cy = srcHeight / 2 + bottomRow;
  const int ox = (size - srcWidth) / 2, oy = (size - srcHeight) / 2;
  const double left = srcX, right = srcX + srcWidth;
  const double bottom = bottomRow, top = bottomRow + srcHeight;
  const int lastColumn = srcX + srcWidth - 1;
  const int lastRow = bottomRow + srcHeight - 1;

  for (int i = -oy; i < size - oy; ++i) {
    std::uint32_t* to = out + static_cast<std::size_t>(oy + i) * size;
    const double dy = i - cy;
    for (int j = -ox; j < size - ox; ++j) {
      const double dx = j - cx;
      const double x = cx + (dx * cosT + dy * sinT) / xs;
      const double y = cy + (dy * cosT - dx * sinT) / ys;
      std::uint32_t pixel = 0;
      if (x >= left && x < right && y >= bottom && y < top) {
        pixel = bilinear ? bilinearSample(source, x, y, lastColumn, lastRow)
                         : source.memoryRow(static_cast<int>(std::floor(y)))[static_cast<int>(std::floor(x))];
      }
      to[ox + j] = pixel;
    }
  }
}

}  // namespace imaging
