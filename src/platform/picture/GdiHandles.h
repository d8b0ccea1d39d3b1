// The GDI objects of this program: bitmaps, icons (cursors are icons with
// a hot spot) and metafiles kept in a process-wide table under non-zero handles, so that
// code written around handles (load by handle, a picture's handle, an icon's
// colour and mask bitmaps) works the same way here. A handle is owned by
// whoever created it until deleteObject, or until a picture takes it over.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

using GdiHandle = std::uintptr_t;

// The numbers GetObjectType reports; icons and cursors report None.
enum class GdiObjectType : int { None = 0, Bitmap = 7, Metafile = 9, EnhMetafile = 13 };

// A bitmap's pixels as 32-bit BGRA, rows top-down, width * 4 bytes each. For
// a 32-bit bitmap the fourth byte is whatever the bitmap's alpha byte holds;
// for other depths it is 255.
struct BitmapBits {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
  std::vector<std::uint8_t> bgra;
};

// What GetIconInfo reports: icon or cursor, hot spot, the colour bitmap (none
// for a monochrome icon) and the mask, one byte per pixel (1 = set), rows
// top-down; a monochrome icon's mask is twice the image height (AND half
// above, XOR half below).
struct IconParts {
  bool isIcon = true;
  int hotX = 0;
  int hotY = 0;
  std::optional<BitmapBits> color;
  int maskWidth = 0;
  int maskHeight = 0;
  std::vector<std::uint8_t> mask;
};

// A metafile's bytes as read from its file (placeable header included), or
// an enhanced metafile's.
struct MetafileBits {
  bool enhanced = false;
  std::vector<std::uint8_t> bytes;
};

// 0 when the bits are inconsistent (size not matching width x height).
GdiHandle createBitmap(BitmapBits bits);
// 0 when the bytes are not a metafile of the kind named.
GdiHandle createMetafile(MetafileBits bits);
GdiHandle createIcon(IconParts parts);
bool deleteObject(GdiHandle handle);

GdiObjectType objectType(GdiHandle handle);
std::optional<BitmapBits> bitmapBits(GdiHandle handle);
// Copies of the icon's parts (the caller owns nothing in return).
std::optional<IconParts> iconInfo(GdiHandle handle);
std::optional<MetafileBits> metafileBits(GdiHandle handle);

// Deletes the object it holds when it goes.
class OwnedGdiHandle {
 public:
  OwnedGdiHandle() = default;
  explicit OwnedGdiHandle(GdiHandle handle) : handle_(handle) {}
  OwnedGdiHandle(const OwnedGdiHandle&) = delete;
  OwnedGdiHandle& operator=(const OwnedGdiHandle&) = delete;
  OwnedGdiHandle(OwnedGdiHandle&& other) noexcept : handle_(other.release()) {}
  OwnedGdiHandle& operator=(OwnedGdiHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~OwnedGdiHandle() { reset(); }
  GdiHandle get() const { return handle_; }
  GdiHandle release() {
    GdiHandle handle = handle_;
    handle_ = 0;
    return handle;
  }
  void reset(GdiHandle handle = 0) {
    if (handle_) deleteObject(handle_);
    handle_ = handle;
  }

 private:
  GdiHandle handle_ = 0;
};

}  // namespace platform
