#include "imaging/render/DropShadow.h"

#include <vector>

namespace imaging {

void dropShadowInto(PixelView source, int blur, int red, int green, int blue, std::uint32_t* out) {
  const int span = 2 * blur;  // the box covers span + 1 columns and rows
  const int n2 = (span + 1) * (span + 1);
  const int outWidth = source.width + span, outHeight = source.height + span;

  // Each alpha sum maps to one pixel; the table saves a division per pixel.
  std::vector<std::uint32_t> pixelForSum(static_cast<std::size_t>(255 * n2 + 1));
  for (int sum = 0; sum <= 255 * n2; ++sum) {
    const int a = sum / n2;
    std::uint32_t p = 0;
    if (a == 255)
      p = packPixel(255, red, green, blue);
    else if (a > 0)
      p = packPixel(a, red * a / 255, green * a / 255, blue * a / 255);
    pixelForSum[static_cast<std::size_t>(sum)] = p;
  }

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
      to[x] = pixelForSum[static_cast<std::size_t>(boxSum)];
    }
  }
}

}  // namespace imaging
