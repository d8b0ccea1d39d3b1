// Plain BGRA image storage.
#include "imaging/codecs/png/BgraImage.h"

#include <limits>

namespace imaging::png {

// Frees the previous buffer first, so any failure leaves the image empty; a negative height is
// taken as its size.
bool BgraImage::InitializeDIB(std::int32_t width, std::int32_t height) {
  DestroyDIB();
  if (width <= 0 || height == 0) return false;
  if (height < 0) height = -height;
  const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
  // The byte count must fit a signed 32-bit value, and maxPixels_ caps the pixel count when it is
  // nonzero.
  if (pixels * 4 > std::uint64_t(std::numeric_limits<std::int32_t>::max())) return false;
  if (maxPixels_ && pixels > maxPixels_) return false;
  // calloc: large images get fresh zero pages without a pass over them.
  bits_.reset(static_cast<std::uint8_t*>(std::calloc(pixels, 4)));
  if (!bits_) return false;
  width_ = width;
  height_ = height;
  alpha_ = true;
  imageType_ = 0;
  return true;
}

void BgraImage::DestroyDIB() {
  bits_.reset();
  width_ = height_ = 0;
  alpha_ = false;
  imageType_ = -1;
}

// Rows are stored bottom-up, so y counts from the top; the bytes pack as B | G << 8 | R << 16 | A
// << 24.
std::uint32_t BgraImage::pixel(std::int32_t x, std::int32_t y) const {
  const std::uint8_t* p = bits_.get() + (std::size_t(height_ - 1 - y) * std::size_t(width_) + std::size_t(x)) * 4;
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

}  // namespace imaging::png
