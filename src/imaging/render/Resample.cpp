#include "imaging/render/Resample.h"

#include <cmath>
#include <vector>

namespace imaging {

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

std::uint32_t bilinearSample(PixelView source, double x, double y, int lastColumn) {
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
  int rows[2] = {yi, yi - 1};
  double rowWeights[2] = {fy, 1.0 - fy};
  int rowCount = 2;
  if (yi == 0) {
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

  const int lastColumn = srcX + srcWidth - 1;
  for (int r = 0; r < t.rows; ++r) {
    const double y = (t.firstRow + r) * ys + bottomRow;
    std::uint32_t* to = out + static_cast<std::size_t>(r) * t.columns;
    for (int j = 0; j < t.columns; ++j)
      to[j] = bilinearSample(source, (t.firstColumn + j) * xs + srcX, y, lastColumn);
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

  for (int i = -oy; i < size - oy; ++i) {
    std::uint32_t* to = out + static_cast<std::size_t>(oy + i) * size;
    const double dy = i - cy;
    for (int j = -ox; j < size - ox; ++j) {
      const double dx = j - cx;
      const double x = cx + (dx * cosT + dy * sinT) / xs;
      const double y = cy + (dy * cosT - dx * sinT) / ys;
      std::uint32_t pixel = 0;
      if (x >= left && x < right && y >= bottom && y < top) {
        pixel = bilinear ? bilinearSample(source, x, y, lastColumn)
                         : source.memoryRow(static_cast<int>(std::floor(y)))[static_cast<int>(std::floor(x))];
      }
      to[ox + j] = pixel;
    }
  }
}

}  // namespace imaging
