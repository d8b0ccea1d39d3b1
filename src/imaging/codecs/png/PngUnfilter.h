// Reverses the five PNG row filters in place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging::png {

// data holds `rows` rows of one filter-type byte plus rowBytes filtered bytes;
// the rows are reconstructed in place (filter bytes are left as they were).
// distance is the filter distance (bytes per complete pixel, at least 1).
// A filter type above 4 leaves its row as stored, unless rejectUnknownFilters
// is set, in which case the function returns false at that row.
bool unfilterRows(std::uint8_t* data, std::size_t rows, std::size_t rowBytes, unsigned distance,
                  bool rejectUnknownFilters);

// One row of the same layout (filter byte first); previous points at the
// reconstructed bytes of the row above, or is null for the first row.
bool unfilterRow(std::uint8_t* row, const std::uint8_t* previous, std::size_t rowBytes, unsigned distance,
                 bool rejectUnknownFilters);

// The Paeth predictor, shared with the encoder.
inline std::uint8_t paethPredictor(int left, int up, int upperLeft) {
  const int p = left + up - upperLeft;
  const int pa = p > left ? p - left : left - p;
  const int pb = p > up ? p - up : up - p;
  const int pc = p > upperLeft ? p - upperLeft : upperLeft - p;
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(left);
  if (pb <= pc) return static_cast<std::uint8_t>(up);
  return static_cast<std::uint8_t>(upperLeft);
}

}  // namespace imaging::png
