// Pixel grids the renderer passes between its steps: 32-bit premultiplied
// BGRA pixels (0xAARRGGBB read little-endian), rows stored bottom-up exactly
// as a DIB holds them, width pixels per row with no padding.
#pragma once

#include <cstdint>
#include <vector>

namespace imaging {

// A read-only look at pixels someone else owns (a DIB or a work buffer).
struct PixelView {
  const std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;

  const std::uint32_t* memoryRow(int r) const {
    return pixels + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
  }
  bool empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

// An owned intermediate image (the design's two-dimensional work arrays).
struct WorkBuffer {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  static WorkBuffer create(int w, int h) {
    WorkBuffer b;
    if (w > 0 && h > 0) {
      b.width = w;
      b.height = h;
      b.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    }
    return b;
  }
  bool empty() const { return pixels.empty(); }
  void release() { *this = WorkBuffer{}; }
  std::uint32_t* memoryRow(int r) {
    return pixels.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
  }
  PixelView view() const { return {pixels.data(), width, height}; }
};

inline int alphaOf(std::uint32_t p) { return static_cast<int>(p >> 24); }
inline int redOf(std::uint32_t p) { return static_cast<int>((p >> 16) & 255); }
inline int greenOf(std::uint32_t p) { return static_cast<int>((p >> 8) & 255); }
inline int blueOf(std::uint32_t p) { return static_cast<int>(p & 255); }
inline std::uint32_t packPixel(int a, int r, int g, int b) {
  return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
         (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

}  // namespace imaging
