// A block of 24- or 32-bit BGR(A) pixels: what a DIB section is on the
// original platform. Memory rows may run top-down or bottom-up; every
// coordinate taken here counts y from the top of the picture, and row()
// hides the orientation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gdi/Geometry.h"

namespace gdi {

enum class RowOrder { TopDown, BottomUp };

class Surface {
 public:
  // A surface of width x height pixels with 24 or 32 bits per pixel, all
  // bytes zero. Returns nullptr when the size is not positive, the bit count
  // is not supported or the byte count does not fit a signed 32-bit size
  // (the limit the original sections had).
  static std::unique_ptr<Surface> create(int width, int height, int bitCount,
                                         RowOrder order = RowOrder::TopDown);

  int width() const { return width_; }
  int height() const { return height_; }
  int bitCount() const { return bitCount_; }
  int bytesPerPixel() const { return bitCount_ / 8; }
  RowOrder rowOrder() const { return order_; }
  // Bytes per memory row: width x 4 for 32 bits, rounded up to a multiple of
  // four bytes for 24 bits, as DIB rows are.
  std::size_t stride() const { return stride_; }
  std::size_t byteCount() const { return byteCount_; }

  // First byte of memory row 0 (the bottom picture row when bottom-up).
  std::uint8_t* bits() { return bytes_.get(); }
  const std::uint8_t* bits() const { return bytes_.get(); }

  // First byte of picture row y (y from the top).
  std::uint8_t* row(int y) { return bits() + memoryRowOf(y) * stride_; }
  const std::uint8_t* row(int y) const { return bits() + memoryRowOf(y) * stride_; }
  std::size_t memoryRowOf(int y) const {
    return static_cast<std::size_t>(order_ == RowOrder::BottomUp ? height_ - 1 - y : y);
  }

  Rect bounds() const { return {0, 0, width_, height_}; }

  // The pixel at (x, y) as 0xAARRGGBB (alpha 0xFF for 24-bit surfaces);
  // 0 outside the surface. For tests and diagnostics, not for hot loops.
  std::uint32_t pixel(int x, int y) const;
  void setPixel(int x, int y, std::uint32_t argb);

  void fillBytes(std::uint8_t value);

 private:
  // Only create() makes surfaces; the key keeps the constructor usable by
  // make_unique without making it callable from outside.
  struct Key {};

 public:
  Surface(Key, int width, int height, int bitCount, RowOrder order, std::size_t stride);

 private:

  int width_;
  int height_;
  int bitCount_;
  RowOrder order_;
  std::size_t stride_;
  std::size_t byteCount_;
  // Cache-line aligned, so wide loads in the pixel loops never straddle lines.
  struct FreeBytes {
    void operator()(std::uint8_t* p) const;
  };
  std::unique_ptr<std::uint8_t[], FreeBytes> bytes_;
};

}  // namespace gdi
