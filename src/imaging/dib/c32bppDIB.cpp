/*
 * Gives a c32bppDIB its bottom-up 32-bit surface, an optional device context, and pixel transfer
 * to and from caller layouts. InitializeDIB creates the surface and DestroyDIB tears everything
 * down. LoadDIBinDC selects the surface into dc_ and remembers the surface it replaced in
 * previous_, then puts that surface back on unload. selected_, previous_, dc_ and manageOwnDC_ are
 * shared by DestroyDIB, LoadDIBinDC, setManageOwnDC and CreateCheckerBoard, so each of them
 * restores previous_ before dropping or reusing the context.
 */
#include "imaging/dib/c32bppDIB.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "imaging/bridges/gdiplus/cGDIPlus.h"
#include "imaging/dib/AlphaAnalysis.h"
#include "platform/gdi/Draw.h"

namespace imaging {

c32bppDIB::c32bppDIB() {
  // The platform here always has a working AlphaBlend (Qt's compositor) and
  // is not of the 9x family; GDI+ is asked for, as on every modern system.
  flags_ = kCapAlphaBlendInUse | kCapAlphaBlendUsable;
  imageType_ = imgBlank;
  setGDIplusEnabled(true);
  // highQuality_ is turned on only when the GDI+ check in setGDIplusEnabled actually set the flag.
  if (isGDIplusEnabled()) highQuality_ = true;
}

c32bppDIB::~c32bppDIB() { DestroyDIB(); }

void c32bppDIB::setAlphaBlendFriendly(bool value) {
  // Turning the flag off always works. Turning it on is ignored unless kCapAlphaBlendUsable is
  // set.
  if (!value)
    flags_ &= ~kCapAlphaBlendInUse;
  else if (flags_ & kCapAlphaBlendUsable)
    flags_ |= kCapAlphaBlendInUse;
}

void c32bppDIB::setGDIplusEnabled(bool value) {
  if (value == isGDIplusEnabled()) return;
  flags_ &= ~kCapGdiPlusEnabled;
  // The flag stays cleared when GDI+ is forbidden or the cGDIPlus check fails.
  if (value && !(flags_ & kCapGdiPlusForbidden)) {
    int token = 0;
    if (cGDIPlus().isGDIplusOk(token, false)) flags_ |= kCapGdiPlusEnabled;
  }
}

bool c32bppDIB::InitializeDIB(int Width, int Height) {
  DestroyDIB();
  // A negative height is accepted and treated as its absolute value, but a negative width is
  // rejected.
  if (Width < 0 || Height == 0) return false;
  Height = std::abs(Height);
  // Rejects byte counts above the int32 limit. For example, 30000 × 20000 × 4 = 2.4e9 exceeds
  // 2147483647, so the call returns false.
  if (static_cast<std::int64_t>(Width) * Height * 4 > std::numeric_limits<std::int32_t>::max())
    return false;
  surface_ = gdi::Surface::create(Width, Height, 32, gdi::RowOrder::BottomUp);
  // A context is created up front only in own-DC mode. Otherwise LoadDIBinDC creates one on
  // demand.
  if (surface_ && manageOwnDC_ && !dc_) dc_ = gdi::DeviceContext::createCompatible();
  if (!surface_) return false;
  width_ = Width;
  height_ = Height;
  alpha_ = true;
  imageType_ = imgBlank;
  return true;
}

void c32bppDIB::DestroyDIB() {
  if (dc_) {
    // Puts the remembered surface back into the context before the context is released.
    if (selected_) dc_->selectSurface(previous_);
    dc_.reset();
  }
  if (surface_) {
    surface_.reset();
    originalFormat_.clear();
  }
  width_ = height_ = 0;
  previous_ = nullptr;
  selected_ = false;
  alpha_ = false;
  imageType_ = imgNone;
}

void c32bppDIB::EraseDIB() {
  if (!surface_) return;
  // Zero bytes make every pixel transparent black, which is why alpha_ is set and the type becomes
  // blank.
  surface_->fillBytes(0);
  imageType_ = imgBlank;
  alpha_ = true;
}

gdi::DeviceContext* c32bppDIB::LoadDIBinDC(bool bLoad) {
  if (bLoad) {
    if (!surface_) return nullptr;
    if (!dc_) dc_ = gdi::DeviceContext::createCompatible();
    // A repeated load does not reselect, so previous_ keeps the surface from the first selection.
    if (!selected_) {
      previous_ = dc_->selectSurface(surface_.get());
      selected_ = true;
    }
    return dc_.get();
  }
  if (selected_) {
    dc_->selectSurface(previous_);
    previous_ = nullptr;
    selected_ = false;
    // Outside own-DC mode, an unload also frees the context.
    if (!manageOwnDC_) dc_.reset();
  }
  return nullptr;
}

void c32bppDIB::setManageOwnDC(bool bManage) {
  if (!bManage) {
    if (surface_ && dc_) {
      if (selected_) dc_->selectSurface(previous_);
      previous_ = nullptr;
      selected_ = false;
      dc_.reset();
    }
  } else if (surface_ && !dc_) {
    dc_ = gdi::DeviceContext::createCompatible();
  }
  manageOwnDC_ = bManage;
}

std::int32_t c32bppDIB::GetPixel(int X, int Y, int* AlphaValue, bool asPreMultiplied) const {
  if (AlphaValue) *AlphaValue = 0;
  if (!surface_ || X < 0 || X >= width_ || Y < 0 || Y >= height_) return -1;
  const std::uint8_t* p = surface_->row(Y) + static_cast<std::size_t>(X) * 4;
  const int a = p[3];
  if (AlphaValue) *AlphaValue = a;
  int b = p[0], g = p[1], r = p[2];
  // Converts the premultiplied channels back to plain colour. With a = 128 and b = 64, the result
  // is 64 × 255 / 128 = 127. An alpha of 0 or 255 leaves the channels unchanged.
  if (!asPreMultiplied && a != 0 && a != 255) {
    b = b * 255 / a;
    g = g * 255 / a;
    r = r * 255 / a;
  }
  return static_cast<std::int32_t>(core::rgb(r, g, b));
}

bool c32bppDIB::GetDIBbits(std::vector<std::uint8_t>& outStream, bool as2dArray,
                           bool asBGRformat, bool as32bpp, bool asWordAligned, bool asBottomUp,
                           int X, int Y, int Width, int Height, bool asPreMultiplied,
                           ArrayShape* shape) const {
  if (!surface_ || X < 0 || Y < 0) return false;
  // A size of 0 means the whole image. Any size is then clipped to the image's right and bottom
  // edges.
  if (Width == 0) Width = width_;
  if (Height == 0) Height = height_;
  Width = std::min(Width, width_ - X);
  Height = std::min(Height, height_ - Y);
  if (Width <= 0 || Height <= 0) return false;

  const int bytesPerPixel = as32bpp ? 4 : 3;
  // Only 24-bit rows can be padded with AlignedScanWidth. 32-bit rows are always exactly Width × 4
  // bytes.
  const std::size_t rowLength =
      as32bpp ? static_cast<std::size_t>(Width) * 4
              : (asWordAligned ? static_cast<std::size_t>(AlignedScanWidth(24, Width))
                               : static_cast<std::size_t>(Width) * 3);
  outStream.assign(rowLength * static_cast<std::size_t>(Height), 0);
  if (shape) *shape = {as2dArray ? 2 : 1, static_cast<int>(rowLength), Height};

  // When the request matches the internal layout exactly, the surface bytes are copied as they
  // are.
  if (as32bpp && asBGRformat && asBottomUp && asPreMultiplied && X == 0 && Y == 0 &&
      Width == width_ && Height == height_) {
    std::memcpy(outStream.data(), surface_->bits(), outStream.size());
    return true;
  }

  for (int k = 0; k < Height; ++k) {
    const std::uint8_t* src = surface_->row(Y + k) + static_cast<std::size_t>(X) * 4;
    // With asBottomUp, source row k is written to output row Height − 1 − k. In a 10-row output, k
    // = 0 lands in row 9.
    const int outRow = asBottomUp ? Height - 1 - k : k;
    std::uint8_t* dst = outStream.data() + static_cast<std::size_t>(outRow) * rowLength;
    for (int i = 0; i < Width; ++i, src += 4, dst += bytesPerPixel) {
      const int a = src[3];
      int b = src[0], g = src[1], r = src[2];
      if (!asPreMultiplied && a != 255) {
        // Fully transparent pixels come out black when un-premultiplied.
        if (a == 0) {
          b = g = r = 0;
        } else {
          b = b * 255 / a;
          g = g * 255 / a;
          r = r * 255 / a;
        }
      }
      // RGB order swaps the first and third bytes.
      dst[0] = static_cast<std::uint8_t>(asBGRformat ? b : r);
      dst[1] = static_cast<std::uint8_t>(g);
      dst[2] = static_cast<std::uint8_t>(asBGRformat ? r : b);
      if (as32bpp) dst[3] = static_cast<std::uint8_t>(a);
    }
  }
  return true;
}

bool c32bppDIB::SetDIBbits(std::span<const std::uint8_t> inStream, bool isBGRformat,
                           bool is32bpp, bool isWordAligned, bool isBottomUp, int dstX, int dstY,
                           int dstWidth, int dstHeight) {
  if (!surface_ || dstX < 0 || dstY < 0 || inStream.empty()) return false;
  if (dstWidth == 0) dstWidth = width_;
  if (dstHeight == 0) dstHeight = height_;
  dstWidth = std::min(dstWidth, width_ - dstX);
  dstHeight = std::min(dstHeight, height_ - dstY);
  if (dstWidth <= 0 || dstHeight <= 0) return false;

  const int bytesPerPixel = is32bpp ? 4 : 3;
  const std::size_t rowLength =
      is32bpp ? static_cast<std::size_t>(dstWidth) * 4
              : (isWordAligned ? static_cast<std::size_t>(AlignedScanWidth(24, dstWidth))
                               : static_cast<std::size_t>(dstWidth) * 3);
  // The size test counts the image's full height, as callers have always
  // been held to; rows beyond dstHeight are simply not read.
  if (inStream.size() < rowLength * static_cast<std::size_t>(height_)) return false;

  for (int k = 0; k < dstHeight; ++k) {
    // The input rows are taken in reverse order when the input is bottom-up, mirroring GetDIBbits.
    const int inputRow = isBottomUp ? dstHeight - 1 - k : k;
    const std::uint8_t* src = inStream.data() + static_cast<std::size_t>(inputRow) * rowLength;
    std::uint8_t* dst = surface_->row(dstY + k) + static_cast<std::size_t>(dstX) * 4;
    for (int i = 0; i < dstWidth; ++i, src += bytesPerPixel, dst += 4) {
      // Bytes are stored as given, with no premultiplying. 24-bit input leaves the existing alpha
      // bytes unchanged.
      dst[0] = isBGRformat ? src[0] : src[2];
      dst[1] = src[1];
      dst[2] = isBGRformat ? src[2] : src[0];
      if (is32bpp) dst[3] = src[3];
    }
  }
  bool hasAlpha = false;
  int alphaType = 0;
  // Rescans every pixel of the image, not just the written area, and alpha_ takes the resulting
  // hasAlpha value.
  ValidateAlphaChannel(surface_->bits(), surface_->byteCount() / 4, true, hasAlpha, alphaType);
  alpha_ = hasAlpha;
  return true;
}

bool c32bppDIB::CreateCheckerBoard(int CheckerSize, core::OleColor FirstColor,
                                   core::OleColor SecondColor) {
  if (!surface_ || CheckerSize <= 0) return false;
  // Remembers the selection state so the surface is unloaded afterwards only if this call loaded
  // it.
  const bool wasLoaded = selected_;
  gdi::DeviceContext* dc = LoadDIBinDC(true);
  const gdi::Brush brushes[2] = {gdi::createSolidBrush(FirstColor),
                                 gdi::createSolidBrush(SecondColor)};
  int rowStart = 0;
  for (int y = 0; y < height_; y += CheckerSize) {
    // Square colours alternate along each row, and each row starts with the colour the previous
    // row did not. With CheckerSize 12, the row at y = 0 starts with FirstColor and the row at y =
    // 12 starts with SecondColor.
    int which = rowStart;
    gdi::Rect square{0, y, CheckerSize, y + CheckerSize};
    for (int x = 0; x < width_; x += CheckerSize) {
      gdi::fillRect(*dc, square, brushes[which]);
      square = square.offset(CheckerSize, 0);
      which ^= 1;
    }
    rowStart ^= 1;
  }
  if (!wasLoaded) LoadDIBinDC(false);
  std::uint8_t* bits = surface_->bits();
  // Every alpha byte is forced to 255 so the board is opaque, which matches setting alpha_ to
  // false.
  for (std::size_t i = 3; i < surface_->byteCount(); i += 4) bits[i] = 255;
  alpha_ = false;
  imageType_ = imgCheckerBoard;
  return true;
}

bool c32bppDIB::GetOrginalFormat(std::vector<std::uint8_t>& outStream) const {
  // The stored bytes are copied out. The result is true only when some original-format bytes are
  // held.
  outStream = originalFormat_;
  return !originalFormat_.empty();
}

void c32bppDIB::SetOriginalFormat(std::span<const std::uint8_t> bytes) {
  originalFormat_.assign(bytes.begin(), bytes.end());
}

}  // namespace imaging
