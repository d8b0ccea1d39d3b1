// What the loaders and decoders need from the 32-bit bitmap they fill: create
// it at a size, reach its pixels, mark what it holds, and keep the source
// bytes. The engine's bitmap class implements this; PixelDib is a plain
// buffer version for tools and tests.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace imaging {

class DibHost {
 public:
  virtual ~DibHost() = default;

  // Drops the image, the source bytes, and sets the type to imgNone.
  virtual void DestroyDIB() = 0;
  // A zero-filled (fully transparent) bitmap of width x height; imgBlank.
  // False when the size is not positive or cannot be allocated.
  virtual bool InitializeDIB(int width, int height) = 0;
  // True while an image is held (the original's non-zero Handle).
  virtual bool hasImage() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Pixels: BGRA premultiplied, rows bottom-up, Width() * 4 bytes per row.
  virtual std::span<std::uint8_t> bits() = 0;

  virtual int ImageType() const = 0;
  virtual void setImageType(int type) = 0;
  virtual bool Alpha() const = 0;
  virtual void setAlpha(bool alpha) = 0;

  // The undecoded source of the current image, when the loader kept it.
  virtual std::vector<std::uint8_t> originalFormat() const = 0;
  virtual void setOriginalFormat(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace imaging
