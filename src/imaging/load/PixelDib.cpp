/*
 * Keeps a bottom-up 32-bit pixel buffer along with its size, image type, alpha flag and kept
 * source bytes. InitializeDIB clears all of these first, so a failed size check leaves no image.
 */
#include "imaging/load/PixelDib.h"

namespace imaging {

void PixelDib::DestroyDIB() {
  width_ = height_ = 0;
  type_ = imgNone;
  alpha_ = false;
  pixels_.clear();
  pixels_.shrink_to_fit();
  original_.clear();
}

bool PixelDib::InitializeDIB(int width, int height) {
  DestroyDIB();
  if (!core::fitsPixelBudget(width, height)) return false;
  const std::int64_t bytes = std::int64_t{width} * height * 4;
  pixels_.assign(static_cast<std::size_t>(bytes), 0);
  width_ = width;
  height_ = height;
  type_ = imgBlank;
  return true;
}

std::uint32_t PixelDib::pixelTopDown(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  // Rows are stored bottom-up, so top-down row y is stored row height-1-y. In a 4x3 image, (1,0)
  // starts at byte (2*4+1)*4 = 36.
  const std::size_t at = (static_cast<std::size_t>(height_ - 1 - y) * width_ + x) * 4;
  return std::uint32_t{pixels_[at]} | std::uint32_t{pixels_[at + 1]} << 8 |
         std::uint32_t{pixels_[at + 2]} << 16 | std::uint32_t{pixels_[at + 3]} << 24;
}

}  // namespace imaging
