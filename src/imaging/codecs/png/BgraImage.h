// A plain bottom-up premultiplied BGRA image that decodes can fill and the
// encoder can read, for callers that do not need a full c32bppDIB (tests,
// benchmarks, fuzzers and tools).
#pragma once

#include "imaging/codecs/png/PngPixelSink.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace imaging::png {

class BgraImage final : public PngPixelSink {
 public:
  // Refuses images with more pixels than this (0 = only the 32-bit byte-count
  // rule of the engine's bitmaps applies); fuzzers use it to bound memory.
  explicit BgraImage(std::size_t maxPixels = 0) : maxPixels_(maxPixels) {}

  bool InitializeDIB(std::int32_t width, std::int32_t height) override;
  std::uint8_t* BitsPointer() override { return bits_.get(); }
  void DestroyDIB() override;
  void SetDecoded(bool alpha, std::int32_t imageType) override {
    alpha_ = alpha;
    imageType_ = imageType;
  }

  bool hasImage() const { return bits_ != nullptr; }
  const std::uint8_t* bits() const { return bits_.get(); }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  std::size_t byteCount() const { return std::size_t(width_) * std::size_t(height_) * 4; }
  bool alpha() const { return alpha_; }
  void setAlpha(bool alpha) { alpha_ = alpha; }
  std::int32_t imageType() const { return imageType_; }
  // Pixel at column x of picture row y (counted from the top), as 0xAARRGGBB.
  std::uint32_t pixel(std::int32_t x, std::int32_t y) const;

 private:
  struct FreeDeleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t[], FreeDeleter> bits_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  bool alpha_ = false;
  std::int32_t imageType_ = -1;
  std::size_t maxPixels_;
};

}  // namespace imaging::png
