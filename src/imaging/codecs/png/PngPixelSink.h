// Where a PNG decode puts its pixels: the 32-bit premultiplied image of the
// engine, seen through the four operations a decoder needs.
#pragma once

#include <cstdint>

namespace imaging::png {

inline constexpr std::int32_t imgPNG = 10;

class PngPixelSink {
 public:
  virtual ~PngPixelSink() = default;
  // Creates an all-zero width x height image, rows bottom-up, 4 bytes per
  // pixel (blue, green, red, alpha). False when it cannot be made.
  virtual bool InitializeDIB(std::int32_t width, std::int32_t height) = 0;
  virtual std::uint8_t* BitsPointer() = 0;
  virtual void DestroyDIB() = 0;
  // Marks a finished decode: whether the image has transparency, and its format.
  virtual void SetDecoded(bool alpha, std::int32_t imageType) = 0;
};

}  // namespace imaging::png
