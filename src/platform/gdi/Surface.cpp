/*
 * Owns one zero-filled pixel block and reads and writes single pixels in it. create() checks the
 * size and bit count, works out the stride and passes the checked values to the constructor, which
 * allocates and clears the bytes; a failed allocation leaves bytes_ null, and create() turns that
 * into nullptr.
 */
#include "platform/gdi/Surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace gdi {

std::unique_ptr<Surface> Surface::create(int width, int height, int bitCount, RowOrder order) {
  if (width <= 0 || height <= 0) return nullptr;
  if (bitCount != 24 && bitCount != 32) return nullptr;
  // For 24 bits a row is rounded up to whole 32-bit words: width 3 gives 72 bits, (72 + 31) & ~31
  // = 96 bits, which is 12 bytes.
  const std::int64_t stride = bitCount == 32 ? std::int64_t{width} * 4
                                             : ((std::int64_t{width} * 24 + 31) & ~std::int64_t{31}) / 8;
  if (stride * height > std::numeric_limits<std::int32_t>::max()) return nullptr;
  auto surface =
      std::make_unique<Surface>(Key{}, width, height, bitCount, order, static_cast<std::size_t>(stride));
  if (!surface->bytes_) return nullptr;
  return surface;
}

void Surface::FreeBytes::operator()(std::uint8_t* p) const { std::free(p); }

Surface::Surface(Key, int width, int height, int bitCount, RowOrder order, std::size_t stride)
    : width_(width), height_(height), bitCount_(bitCount), order_(order), stride_(stride),
      byteCount_(stride * static_cast<std::size_t>(height)) {
  constexpr std::size_t kLine = 64;
  // aligned_alloc needs a size that is a multiple of the alignment, so the block is rounded up to
  // 64 bytes, but only byteCount_ bytes are cleared.
  const std::size_t rounded = (byteCount_ + kLine - 1) / kLine * kLine;
  bytes_.reset(static_cast<std::uint8_t*>(std::aligned_alloc(kLine, rounded)));
  if (bytes_) std::memset(bytes_.get(), 0, byteCount_);
}

std::uint32_t Surface::pixel(int x, int y) const {
  if (!bounds().contains(x, y)) return 0;
  const std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * bytesPerPixel();
  const std::uint32_t a = bitCount_ == 32 ? p[3] : 0xFF;
  return (a << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

void Surface::setPixel(int x, int y, std::uint32_t argb) {
  if (!bounds().contains(x, y)) return;
  std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * bytesPerPixel();
  p[0] = static_cast<std::uint8_t>(argb);
  p[1] = static_cast<std::uint8_t>(argb >> 8);
  p[2] = static_cast<std::uint8_t>(argb >> 16);
  if (bitCount_ == 32) p[3] = static_cast<std::uint8_t>(argb >> 24);
}

void Surface::fillBytes(std::uint8_t value) { std::memset(bytes_.get(), value, byteCount_); }

}  // namespace gdi
