// Regions as the platform keeps them: a list of rectangles in y-x banded
// order (bands sorted top to bottom, rectangles of a band sorted left to
// right, none overlapping or touching inside a band, equal neighbouring
// bands merged). Being canonical, two regions covering the same pixels
// compare equal.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/gdi/Geometry.h"

namespace gdi {

class Region {
 public:
  Region() = default;  // empty

  // CreateRectRgn: the rectangle with its corners put in order.
  static Region fromRect(Rect rect);
  // The union of any rectangles, in any order, overlapping or not.
  static Region fromRects(std::span<const Rect> rects);
  // CreateRoundRectRgn(x1, y1, x2, y2, cornerWidth, cornerHeight).
  static Region roundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight);

  // CombineRgn with RGN_OR.
  Region united(const Region& other) const;
  // OffsetRgn.
  void offset(int dx, int dy);
  // GetRgnBox: an empty rectangle for an empty region.
  Rect boundingBox() const;
  // PtInRegion.
  bool contains(int x, int y) const;
  bool isEmpty() const { return rects_.empty(); }
  const std::vector<Rect>& rects() const { return rects_; }

  friend bool operator==(const Region&, const Region&) = default;

 private:
  std::vector<Rect> rects_;
};

// ExtCreateRegion's input: the 32-byte RGNDATAHEADER followed by the
// rectangles, 16 bytes each (left, top, right, bottom, little-endian).
struct RegionDataHeader {
  std::uint32_t size = 32;
  std::uint32_t type = 1;  // RDH_RECTANGLES
  std::uint32_t count = 0;
  std::uint32_t regionSize = 0;
  Rect bounds{};
};

// ExtCreateRegion from raw region data (header plus rectangles) of the given
// byte length; nullopt when the header is not a rectangle header, the count
// does not fit the data, or the data is shorter than the header says.
std::optional<Region> extCreateRegion(std::span<const std::uint8_t> data);

// Serialises a header and rectangles into ExtCreateRegion's layout.
std::vector<std::uint8_t> regionData(const RegionDataHeader& header, std::span<const Rect> rects);

}  // namespace gdi
