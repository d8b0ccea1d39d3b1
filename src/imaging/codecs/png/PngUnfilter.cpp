// Row reconstruction. The first row of a pass has an all-zero row above it,
// which turns Up into None, and Paeth into Sub; those cases skip the zero row.
#include "imaging/codecs/png/PngUnfilter.h"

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

void unfilterPaeth(std::uint8_t* row, const std::uint8_t* up, std::size_t n, unsigned d) {
  const std::size_t head = d < n ? d : n;
  // Left and upper-left are 0 before the row's start, so the predictor is up.
  for (std::size_t i = 0; i < head; ++i) row[i] = static_cast<std::uint8_t>(row[i] + up[i]);
  for (std::size_t i = d; i < n; ++i)
    row[i] = static_cast<std::uint8_t>(row[i] + paethPredictor(row[i - d], up[i], up[i - d]));
}

}  // namespace

bool unfilterRows(std::uint8_t* data, std::size_t rows, std::size_t rowBytes, unsigned distance,
                  bool rejectUnknownFilters) {
  const std::uint8_t* previous = nullptr;  // nullptr: the zero row above the first
  for (std::size_t r = 0; r < rows; ++r) {
    std::uint8_t* row = data + r * (rowBytes + 1);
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
    previous = bytes;
  }
  return true;
}

}  // namespace imaging::png
