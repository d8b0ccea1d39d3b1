// Regions from an image's visible pixels, built the way the platform is
// fed: one rectangle list handed over in a single call, with a fallback to
// 2000-rectangle chunks for platforms that refuse long lists.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/gdi/Region.h"

namespace imaging {

// How a region is made from raw region data (ExtCreateRegion).
using RegionFromData = std::function<std::optional<gdi::Region>(std::span<const std::uint8_t>)>;

inline constexpr std::size_t kRegionChunk = 2000;

// Style 0 bounding box, 1 one span per row, 2 exact runs. pixels are the
// DIB's (bottom-up, width x height); without alpha the region is the full
// rectangle. nullopt when no pixel is visible or building fails.
std::optional<gdi::Region> CreateShapedRegion(const std::uint32_t* pixels, int width, int height,
                                              bool alpha, int style,
                                              const RegionFromData& create = gdi::extCreateRegion);

// Writes the region-data header in front of the rectangles and makes the
// region in one call; when that fails and there are more than 2000
// rectangles, falls back to CreateRegionInChunks.
std::optional<gdi::Region> CreateRegionFromRects(std::span<const gdi::Rect> rects, int width,
                                                 const RegionFromData& create = gdi::extCreateRegion);

// Regions of 2000 rectangles at a time (consecutive chunks share one
// rectangle), ORed together; nullopt when any chunk fails.
std::optional<gdi::Region> CreateRegionInChunks(std::span<const gdi::Rect> rects, int width,
                                                const RegionFromData& create = gdi::extCreateRegion);

}  // namespace imaging
