// Turning a c32bppDIB into something else: a region of its visible pixels,
// a (scaled or mirrored) copy, a bitmap file, a PNG file.
#include <cstring>

#include "imaging/bridges/gdiplus/cGDIPlus.h"
#include "imaging/dib/AlphaAnalysis.h"
#include "imaging/dib/BitmapFileHeader.h"
#include "imaging/dib/PngEncoderSeam.h"
#include "imaging/dib/ShapedRegion.h"
#include "imaging/dib/c32bppDIB.h"
#include "imaging/render/PixelGrid.h"
#include "imaging/render/Resample.h"

namespace imaging {

namespace {

// The slot is a function-local static, so it exists on first use in any initialisation order. It
// stays empty until setPngEncoder fills it.
PngEncoder& installedEncoder() {
  static PngEncoder encoder;
  return encoder;
}

}  // namespace

// Replaces whatever encoder was installed. Passing an empty function leaves pngEncoder() testing
// false.
void setPngEncoder(PngEncoder encoder) { installedEncoder() = std::move(encoder); }
const PngEncoder& pngEncoder() { return installedEncoder(); }

std::optional<gdi::Region> c32bppDIB::CreateRegion(int Style, int xOffset, int yOffset) const {
  // Only styles 0 to 2 are accepted. The region is built at the origin and then moved by the
  // offsets when either offset is non-zero.
  if (!surface_ || Style < 0 || Style > 2) return std::nullopt;
  std::optional<gdi::Region> region = CreateShapedRegion(pixels(), width_, height_, alpha_, Style);
  if (region && (xOffset != 0 || yOffset != 0)) region->offset(xOffset, yOffset);
  return region;
}

// A zero size means this image's size, and a negative size mirrors along that axis. A missing
// target is created with this DIB's token and settings. An existing target is reinitialised only
// when its size differs from the absolute size asked for.
void c32bppDIB::CopyImageTo(std::unique_ptr<c32bppDIB>& cDIBclass, int newWidth, int newHeight,
                            bool CopyOriginalFormat) {
  if (!surface_) return;
  if (newWidth == 0) newWidth = width_;
  if (newHeight == 0) newHeight = height_;
  const int absWidth = std::abs(newWidth), absHeight = std::abs(newHeight);
  if (!cDIBclass) {
    cDIBclass = std::make_unique<c32bppDIB>();
    cDIBclass->setGdiToken(gdiToken_);
    cDIBclass->setGDIplusEnabled(isGDIplusEnabled());
    cDIBclass->setHighQualityInterpolation(highQuality_);
    cDIBclass->InitializeDIB(absWidth, absHeight);
  } else {
    cDIBclass->setGdiToken(gdiToken_);
    if (cDIBclass->Width() != absWidth || cDIBclass->Height() != absHeight)
      cDIBclass->InitializeDIB(absWidth, absHeight);
  }
  c32bppDIB& target = *cDIBclass;
  // Returns without copying when the target bitmap could not be made, for example when allocation
  // fails.
  if (!target.hasImage()) return;

  // Sizes equal to the source are positive, so no mirroring is needed and the bytes are copied
  // whole.
  if (newWidth == width_ && newHeight == height_) {
    std::memcpy(target.BitsPointer(), BitsPointer(), surface_->byteCount());
  } else {
    // A reused target still holds its last picture; the ways below draw
    // over what is there, so it starts clear.
    target.surface()->fillBytes(0);
    // When both the AlphaBlend bit and the Win9x bit are set, the AlphaBlend bit is dropped while
    // the way is chosen and drawn. It is set again once the copy is drawn.
    const bool clearedBit1 = (flags_ & kCapAlphaBlendInUse) && (flags_ & kCapWin9x);
    if (clearedBit1) flags_ &= ~kCapAlphaBlendInUse;
    const bool alphaBlendInUse = isAlphaBlendFriendly();
    // GDI+ draws the copy unless low quality is asked for and AlphaBlend is usable. Both DCs are
    // loaded for the call and each is unloaded afterwards only if it was not loaded before.
    if (isGDIplusEnabled() && !(!highQuality_ && alphaBlendInUse)) {
      const bool wasLoaded = isLoadedInDC(), targetWasLoaded = target.isLoadedInDC();
      LoadDIBinDC(true);
      gdi::DeviceContext* targetDC = target.LoadDIBinDC(true);
      cGDIPlus().RenderWithGDIplus(*this, targetDC, 0.0f, 100, 0, 0, newWidth, newHeight, 0, 0,
                                   width_, height_, true, -1, gdiToken_, 0.0f);
      if (!targetWasLoaded) target.LoadDIBinDC(false);
      if (!wasLoaded) LoadDIBinDC(false);
    } else if (newWidth < 0 || newHeight < 0) {
      int srcX = 0, srcY = 0, destWidth = newWidth, destHeight = newHeight;
      float light = 0.0f;
      WorkBuffer unused;
      // At the same absolute size, mirrorDIB writes straight into the target, which already has
      // exactly that size.
      if (absWidth == width_ && absHeight == height_) {
        mirrorDIB(srcX, srcY, width_, height_, destWidth, destHeight, unused, &target, light);
      } else {
        // Mirrored and resized at once: scale first, then mirror in place.
        ScaleTarget t{absWidth, absHeight, 0, absWidth, absHeight, 0};
        scaleInto({pixels(), width_, height_}, 0, 0, width_, height_, t, highQuality_,
                  target.pixels());
        target.MirrorImage(newWidth < 0, newHeight < 0);
      }
    } else if (!highQuality_ && alphaBlendInUse) {
      // Draws through Render into the target as host DIB, scaling the whole source to the new
      // size.
      Render(nullptr, 0, 0, newWidth, newHeight, 0, 0, 0, 0, 100, true, false, &target);
    } else {
      ScaleTarget t{newWidth, newHeight, 0, newWidth, newHeight, 0};
      scaleInto({pixels(), width_, height_}, 0, 0, width_, height_, t, highQuality_,
                target.pixels());
    }
    if (clearedBit1) flags_ |= kCapAlphaBlendInUse;
  }
  // The copy takes this DIB's alpha flag and image type, and its original format only when
  // CopyOriginalFormat is set.
  target.setAlpha(alpha_);
  target.setImageType(imageType_);
  if (CopyOriginalFormat) target.SetOriginalFormat(originalFormat_);
}

bool c32bppDIB::SaveToStream(std::vector<std::uint8_t>& outStream) const {
  outStream.clear();
  if (!surface_) return false;
  // Rows are padded to 4 bytes. For example, a 3-pixel-wide 24-bit row takes (3 × 24 + 31) with
  // the low five bits cleared, divided by 8, which is 12 bytes.
  const int bitCount = alpha_ ? 32 : 24;
  const std::int64_t imageBytes = bitmapFileImageBytes(width_, height_, bitCount);
  std::uint8_t header[kBitmapFileHeaderBytes];
  if (!writeBitmapFileHeader(header, width_, height_, bitCount)) return false;
  outStream.assign(kBitmapFileHeaderBytes + static_cast<std::size_t>(imageBytes), 0);
  std::uint8_t* out = outStream.data();
  std::memcpy(out, header, kBitmapFileHeaderBytes);
  if (bitCount == 32) {
    // At 32 bits the surface bytes are copied as they are, right after the 54-byte header.
    std::memcpy(out + 54, surface_->bits(), static_cast<std::size_t>(imageBytes));
    return true;
  }
  std::vector<std::uint8_t> rows;
  // At 24 bits the rows come from GetDIBbits. A length that differs from the header's image size
  // empties the stream and returns false.
  if (!GetDIBbits(rows, false, true, false, true, true, 0, 0, 0, 0, false) ||
      rows.size() != static_cast<std::size_t>(imageBytes)) {
    outStream.clear();
    return false;
  }
  std::memcpy(out + 54, rows.data(), rows.size());
  return true;
}

bool c32bppDIB::SaveToStream_PNG(std::vector<std::uint8_t>& outStream) {
  if (!surface_) return false;
  int token = gdiToken_;
  // GDI+ is tried first unless the forbidden bit is set. Its partial output is cleared before the
  // installed encoder runs, and with no encoder installed the result is false with an empty
  // stream.
  if (!(flags_ & kCapGdiPlusForbidden) && cGDIPlus().SaveToPNG("", outStream, *this, token))
    return true;
  outStream.clear();
  if (!pngEncoder()) return false;
  return pngEncoder()(*this, outStream);
}

}  // namespace imaging
