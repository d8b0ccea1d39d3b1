#include "imaging/render/DropShadow.h"

#include <cstdint>
#include <vector>

namespace imaging {

void dropShadowInto(PixelView source, int blur, int red, int green, int blue, std::uint32_t* out) {
  const int span = 2 * blur;  // the box covers span + 1 columns and rows
  const int n2 = (span + 1) * (span + 1);
  const int outWidth = source.width + span, outHeight = source.height + span;

  // Alpha to pixel, once per call.
  std::uint32_t pixelForAlpha[256];
  pixelForAlpha[0] = 0;
  for (int a = 1; a < 256; ++a)
    pixelForAlpha[a] = a == 255 ? packPixel(255, red, green, blue)
                                : packPixel(a, red * a / 255, green * a / 255, blue * a / 255);
  // sum / n2 as a multiply and shift: with the magic number rounded up the
  // error stays below 2^-15 for every sum up to 255 x 441, while a fraction
  // of sum / n2 is at most 1 - 1/441, so the quotient is always exact.
  const std::uint64_t magic = ((std::uint64_t{1} << 32) + static_cast<std::uint64_t>(n2) - 1) /
                              static_cast<std::uint64_t>(n2);

  // columnSums[c] = alpha sum of source column c over the memory rows of the
  // current box; one row enters and one leaves per output row.
  std::vector<int> columnSums(static_cast<std::size_t>(source.width), 0);
  for (int y = 0; y < outHeight; ++y) {
    if (y < source.height) {
      const std::uint32_t* row = source.memoryRow(y);
      for (int c = 0; c < source.width; ++c) columnSums[static_cast<std::size_t>(c)] += static_cast<int>(row[c] >> 24);
    }
    const int leaving = y - span - 1;
    if (leaving >= 0 && leaving < source.height) {
      const std::uint32_t* row = source.memoryRow(leaving);
      for (int c = 0; c < source.width; ++c) columnSums[static_cast<std::size_t>(c)] -= static_cast<int>(row[c] >> 24);
    }
    std::uint32_t* to = out + static_cast<std::size_t>(y) * outWidth;
    int boxSum = 0;
    for (int x = 0; x < outWidth; ++x) {
      if (x < source.width) boxSum += columnSums[static_cast<std::size_t>(x)];
      const int gone = x - span - 1;
      if (gone >= 0 && gone < source.width) boxSum -= columnSums[static_cast<std::size_t>(gone)];
      to[x] = pixelForAlpha[(static_cast<std::uint64_t>(boxSum) * magic) >> 32];
    }
  }
}

}  // namespace imaging
