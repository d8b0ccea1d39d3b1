/*
 * Builds platform regions from the visible pixels of a bottom-up 32-bit image, where a pixel is
 * visible when its top byte is non-zero. CreateShapedRegion scans the picture's rows from top to
 * bottom and reduces them to rectangles in the chosen style. CreateRegionFromRects then hands the
 * whole list to the create function in one call, and falls back to CreateRegionInChunks only when
 * that call fails on a list longer than kRegionChunk. Every region goes through the injected
 * create function, except the full rectangle used for images without alpha.
 */
#include "imaging/dib/ShapedRegion.h"

#include <algorithm>

namespace imaging {

namespace {

// Needs a non-empty run sorted by row, because the bounds take the first rectangle's top and the
// last one's bottom. The bounds always span the full width. regionSize counts 16 bytes per
// rectangle.
std::optional<gdi::Region> regionOfRun(std::span<const gdi::Rect> rects, int width,
                                       const RegionFromData& create) {
  gdi::RegionDataHeader header;
  header.count = static_cast<std::uint32_t>(rects.size());
  header.regionSize = static_cast<std::uint32_t>(rects.size() * 16);
  header.bounds = {0, rects.front().top, width, rects.back().bottom};
  return create(gdi::regionData(header, rects));
}

}  // namespace

std::optional<gdi::Region> CreateRegionInChunks(std::span<const gdi::Rect> rects, int width,
                                                const RegionFromData& create) {
  if (rects.empty()) return std::nullopt;
  std::optional<gdi::Region> combined;
  // Each chunk starts at the previous chunk's last rectangle. For 4500 rectangles the chunks are
  // 0–1999, 1999–3998 and 3998–4499, and the loop stops when 3998 + 502 reaches 4500.
  for (std::size_t start = 0;; start += kRegionChunk - 1) {
    const std::size_t count = std::min(kRegionChunk, rects.size() - start);
    std::optional<gdi::Region> chunk = regionOfRun(rects.subspan(start, count), width, create);
    if (!chunk) return std::nullopt;  // drops what was built so far
    combined = combined ? combined->united(*chunk) : std::move(*chunk);
    if (start + count >= rects.size()) break;
  }
  return combined;
}

std::optional<gdi::Region> CreateRegionFromRects(std::span<const gdi::Rect> rects, int width,
                                                 const RegionFromData& create) {
  if (rects.empty()) return std::nullopt;
  std::optional<gdi::Region> region = regionOfRun(rects, width, create);
  // A failed list of 2000 rectangles or fewer is not retried, so the caller gets nullopt.
  if (!region && rects.size() > kRegionChunk) region = CreateRegionInChunks(rects, width, create);
  return region;
}

std::optional<gdi::Region> CreateShapedRegion(const std::uint32_t* pixels, int width, int height,
                                              bool alpha, int style,
                                              const RegionFromData& create) {
  if (!pixels || width <= 0 || height <= 0) return std::nullopt;
  // Without alpha the region is the whole image and the create function is never called.
  if (!alpha) return gdi::Region::fromRect({0, 0, width, height});

  // Turns a picture row (0 = top) into a memory row, since memory is stored bottom-up. With height
  // 10, y = 0 reads memory row 9.
  auto pictureRow = [&](int y) {
    return pixels + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width);
  };
  auto visible = [](std::uint32_t p) { return (p >> 24) != 0; };

  if (style == 0) {
    int left = width, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
      const std::uint32_t* row = pictureRow(y);
      for (int x = 0; x < width; ++x) {
        if (!visible(row[x])) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        if (top < 0) top = y;
        bottom = y;
      }
    }
    // No visible pixel anywhere gives nullopt.
    if (top < 0) return std::nullopt;
    // right and bottom are inclusive pixel indices, so 1 is added to make the edges exclusive.
    const gdi::Rect box{left, top, right + 1, bottom + 1};
    return CreateRegionFromRects(std::span<const gdi::Rect>(&box, 1), width, create);
  }

  // The list starts with room for width x 3 + 1 rectangles and grows by
  // width x 3 at a time, as the rectangle run is handed over in one piece.
  std::vector<gdi::Rect> rects;
  rects.reserve(static_cast<std::size_t>(width) * 3 + 1);
  auto add = [&](const gdi::Rect& r) {
    // Growth is done by hand in steps of width × 3, not by push_back's own doubling.
    if (rects.size() == rects.capacity()) rects.reserve(rects.capacity() + static_cast<std::size_t>(width) * 3);
    rects.push_back(r);
  };
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* row = pictureRow(y);
    if (style == 1) {
      int first = -1, last = -1;
      for (int x = 0; x < width; ++x) {
        if (!visible(row[x])) continue;
        if (first < 0) first = x;
        last = x;
      }
      if (first >= 0) add({first, y, last + 1, y + 1});
    } else {
      for (int x = 0; x < width;) {
        if (!visible(row[x])) {
          ++x;
          continue;
        }
        const int start = x;
        while (x < width && visible(row[x])) ++x;
        add({start, y, x, y + 1});
      }
    }
  }
  return CreateRegionFromRects(rects, width, create);
}

}  // namespace imaging
