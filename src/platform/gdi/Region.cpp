/*
 * Keeps regions as banded rectangles, sorted into horizontal bands from top to bottom with
 * disjoint, ordered spans in each band; contains and boundingBox rely on that order. Builders
 * other than fromRect pass their rectangles through bandify, which also joins identical
 * neighbouring bands. extCreateRegion reads a layout of a 32-byte header followed by 16 bytes per
 * rectangle, all little-endian 32-bit integers. regionData writes that same layout.
 */
#include "platform/gdi/Region.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gdi {

namespace {

// Turns any set of rectangles into the banded form: a sweep over the
// distinct top and bottom edges; in each band the x-intervals of the
// rectangles spanning it are sorted and merged.
std::vector<Rect> bandify(std::vector<Rect> input) {
  // Empty rectangles would only add edges without area, so they are removed first.
  std::erase_if(input, [](const Rect& r) { return r.isEmpty(); });
  if (input.empty()) return {};
  std::vector<int> edges;
  edges.reserve(input.size() * 2);
  for (const Rect& r : input) {
    edges.push_back(r.top);
    edges.push_back(r.bottom);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  // Sorting the input by top lets the sweep add rectangles with one forward index.
  std::stable_sort(input.begin(), input.end(),
                   [](const Rect& a, const Rect& b) { return a.top < b.top; });

  std::vector<Rect> out;
  std::vector<const Rect*> active;
  std::vector<std::pair<int, int>> spans;
  std::size_t previousBandStart = 0, previousBandEnd = 0;  // indices into out
  std::size_t next = 0;
  for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
    const int y0 = edges[e], y1 = edges[e + 1];
    while (next < input.size() && input[next].top <= y0) active.push_back(&input[next++]);
    // For {0,0,10,10} and {5,5,15,15} the edges 0, 5, 10 and 15 give bands 0-5, 5-10 and 10-15;
    // the first rectangle joins at 0 and drops out at 10, once its bottom reaches y0.
    std::erase_if(active, [y0](const Rect* r) { return r->bottom <= y0; });
    if (active.empty()) continue;
    spans.clear();
    for (const Rect* r : active) spans.emplace_back(r->left, r->right);
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& s : spans) {
      // Overlapping or touching spans join: (0,10) and (5,15) give (0,15).
      if (!merged.empty() && s.first <= merged.back().second)
        merged.back().second = std::max(merged.back().second, s.second);
      else
        merged.push_back(s);
    }
    // Merge with the band above when it touches and has the same spans.
    bool coalesced = false;
    // Only the last emitted band can be joined, and only when it ends at y0 and has as many spans
    // as this one.
    if (previousBandEnd > previousBandStart && out[previousBandStart].bottom == y0 &&
        previousBandEnd - previousBandStart == merged.size()) {
      coalesced = true;
      for (std::size_t i = 0; i < merged.size(); ++i) {
        const Rect& p = out[previousBandStart + i];
        if (p.left != merged[i].first || p.right != merged[i].second) {
          coalesced = false;
          break;
        }
      }
    }
    if (coalesced) {
      // {0,0,10,5} and {0,5,10,10} thus come out as one {0,0,10,10}.
      for (std::size_t i = previousBandStart; i < previousBandEnd; ++i) out[i].bottom = y1;
    } else {
      previousBandStart = out.size();
      for (const auto& s : merged) out.push_back({s.first, y0, s.second, y1});
      previousBandEnd = out.size();
    }
  }
  return out;
}

std::int32_t readInt(const std::uint8_t* p) {
  std::uint32_t v = 0;
  // Little-endian: bytes 01 00 00 00 read as 1.
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<std::int32_t>(v);
}

void writeInt(std::vector<std::uint8_t>& out, std::int64_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

Region Region::fromRect(Rect r) {
  // {10,0,0,5} becomes {0,0,10,5}; a zero width or height gives an empty region.
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  Region region;
  if (!r.isEmpty()) region.rects_.push_back(r);
  return region;
}

Region Region::fromRects(std::span<const Rect> rects) {
  Region region;
  region.rects_ = bandify(std::vector<Rect>(rects.begin(), rects.end()));
  return region;
}

Region Region::roundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int width = x2 - x1, height = y2 - y1;
  // Negative corner sizes count by their magnitude and are capped at the rectangle's size.
  cornerWidth = std::min(std::abs(cornerWidth), width);
  cornerHeight = std::min(std::abs(cornerHeight), height);
  // Corners too small to round leave a plain rectangle.
  if (cornerWidth < 2 || cornerHeight < 2) return fromRect({x1, y1, x2, y2});

  // Each of the top cornerHeight / 2 rows is inset by where the corner
  // ellipse (cornerWidth x cornerHeight) crosses the middle of that row;
  // the bottom rows mirror them.
  const double a = cornerWidth / 2.0, b = cornerHeight / 2.0;
  const int roundedRows = cornerHeight / 2;
  std::vector<Rect> rows;
  for (int i = 0; i < roundedRows; ++i) {
    const double dy = b - (i + 0.5);
    const double halfWidth = a * std::sqrt(std::max(0.0, 1.0 - (dy * dy) / (b * b)));
    // For (0,0,10,10) with 4 x 4 corners, a = b = 2 and there are two rounded rows. Row 0 has dy
    // 1.5, a half-width of about 1.32 and inset 1, giving {1,0,9,1} and its mirror {1,9,9,10}. Row
    // 1 has inset 0, and bandify joins rows 1 to 8 into {0,1,10,9}.
    const int inset = static_cast<int>(std::lround(a - halfWidth));
    rows.push_back({x1 + inset, y1 + i, x2 - inset, y1 + i + 1});
    rows.push_back({x1 + inset, y2 - 1 - i, x2 - inset, y2 - i});
  }
  // Left out when the rounded rows fill the whole height.
  if (height - 2 * roundedRows > 0) rows.push_back({x1, y1 + roundedRows, x2, y2 - roundedRows});
  return fromRects(rows);
}

Region Region::united(const Region& other) const {
  if (other.isEmpty()) return *this;
  if (isEmpty()) return other;
  std::vector<Rect> all(rects_);
  all.insert(all.end(), other.rects_.begin(), other.rects_.end());
  Region region;
  region.rects_ = bandify(std::move(all));
  return region;
}

void Region::offset(int dx, int dy) {
  for (Rect& r : rects_) r = r.offset(dx, dy);
}

Rect Region::boundingBox() const {
  if (rects_.empty()) return {};
  // The first rectangle already has the smallest top, since bands run from top to bottom.
  Rect box = rects_.front();
  for (const Rect& r : rects_) {
    box.left = std::min(box.left, r.left);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
  }
  return box;
}

bool Region::contains(int x, int y) const {
  // Bands are sorted, so the first rectangle ending below y starts the band.
  auto it = std::partition_point(rects_.begin(), rects_.end(),
                                 [y](const Rect& r) { return r.bottom <= y; });
  // Scanning stops at the first rectangle that starts below y, which ends that band.
  for (; it != rects_.end() && it->top <= y; ++it)
    if (it->contains(x, y)) return true;
  return false;
}

std::optional<Region> extCreateRegion(std::span<const std::uint8_t> data) {
  if (data.size() < 32) return std::nullopt;
  const std::uint32_t headerSize = static_cast<std::uint32_t>(readInt(data.data()));
  const std::uint32_t type = static_cast<std::uint32_t>(readInt(data.data() + 4));
  const std::uint32_t count = static_cast<std::uint32_t>(readInt(data.data() + 8));
  // Only the first three header fields are read and checked; the rectangles are rebanded whatever
  // their order.
  if (headerSize != 32 || type != 1) return std::nullopt;
  // Dividing the room that is left keeps a huge count from overflowing: 64 bytes allow at most 2
  // rectangles.
  if (count > (data.size() - 32) / 16) return std::nullopt;
  std::vector<Rect> rects(count);
  const std::uint8_t* p = data.data() + 32;
  for (std::uint32_t i = 0; i < count; ++i, p += 16)
    rects[i] = {readInt(p), readInt(p + 4), readInt(p + 8), readInt(p + 12)};
  Region region = Region::fromRects(rects);
  return region;
}

std::vector<std::uint8_t> regionData(const RegionDataHeader& header, std::span<const Rect> rects) {
  std::vector<std::uint8_t> out;
  out.reserve(32 + rects.size() * 16);
  // Header fields are written as given, not derived from rects.
  writeInt(out, header.size);
  writeInt(out, header.type);
  writeInt(out, header.count);
  writeInt(out, header.regionSize);
  writeInt(out, header.bounds.left);
  writeInt(out, header.bounds.top);
  writeInt(out, header.bounds.right);
  writeInt(out, header.bounds.bottom);
  for (const Rect& r : rects) {
    writeInt(out, r.left);
    writeInt(out, r.top);
    writeInt(out, r.right);
    writeInt(out, r.bottom);
  }
  return out;
}

}  // namespace gdi
