// In-place effects on a c32bppDIB and its drop shadow.
#include <algorithm>

#include "imaging/dib/AlphaAnalysis.h"
#include "imaging/dib/c32bppDIB.h"
#include "imaging/render/DropShadow.h"
#include "imaging/render/PixelGrid.h"
#include "imaging/render/Resample.h"

namespace imaging {

// Each colour channel c of a visible pixel becomes a − c, and alpha is kept. For example, alpha
// 200 with red 50 gives red 150. Fully transparent pixels are skipped.
bool c32bppDIB::MakeImageInverse() {
  if (!surface_) return false;
  std::uint32_t* px = pixels();
  const std::size_t count = static_cast<std::size_t>(width_) * height_;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t p = px[i];
    const int a = alphaOf(p);
    if (a == 0) continue;
    px[i] = packPixel(a, a - redOf(p), a - greenOf(p), a - blueOf(p));
  }
  return true;
}

// Without Revert, every pixel exactly equal to the opaque key becomes 0. With Revert, every
// all-zero pixel becomes the key, including pixels that were zero before, and the alpha is then
// analysed again.
bool c32bppDIB::MakeTransparent(core::OleColor TransparentColor, bool Revert) {
  if (!surface_) return false;
  // The key is the colour as an opaque pixel; system colours stay untranslated.
  const std::uint32_t key = packPixel(255, core::redOf(TransparentColor),
                                      core::greenOf(TransparentColor),
                                      core::blueOf(TransparentColor));
  std::uint32_t* px = pixels();
  const std::size_t count = static_cast<std::size_t>(width_) * height_;
  if (!Revert) {
    bool changed = false;
    for (std::size_t i = 0; i < count; ++i) {
      if (px[i] == key) {
        px[i] = 0;
        changed = true;
      }
    }
    // Flags change only when a pixel matched, so a key colour absent from the image leaves alpha_
    // and the type as they were.
    if (changed) {
      alpha_ = true;
      if (imageType_ == imgBitmap) imageType_ = imgBmpPARGB;
    }
    return true;
  }
  for (std::size_t i = 0; i < count; ++i)
    if (px[i] == 0) px[i] = key;
  bool hasAlpha = false;
  int alphaType = 0;
  // alphaType 0 rather than −1 makes the analysis run. premultiply false leaves the pixels as they
  // are, and hasAlpha is false when no transparency is left.
  ValidateAlphaChannel(surface_->bits(), count, false, hasAlpha, alphaType);
  alpha_ = hasAlpha;
  if (!hasAlpha && (imageType_ == imgBmpARGB || imageType_ == imgBmpPARGB)) imageType_ = imgBitmap;
  return true;
}

bool c32bppDIB::MirrorImage(bool MirrorAxisX, bool MirrorAxisY) {
  if (!surface_ || (!MirrorAxisX && !MirrorAxisY)) return false;
  WorkBuffer copy;
  int srcX = 0, srcY = 0;
  // A negative destination size on an axis tells mirrorDIB to flip that axis. It fills copy with a
  // flipped picture of the full size, and that copy is then written back over the pixels.
  int destWidth = MirrorAxisX ? -width_ : width_, destHeight = MirrorAxisY ? -height_ : height_;
  float light = 0.0f;
  if (!mirrorDIB(srcX, srcY, width_, height_, destWidth, destHeight, copy, nullptr, light))
    return false;
  std::copy(copy.pixels.begin(), copy.pixels.end(), pixels());
  return true;
}

// The shadow is larger than the image by blur on each side. For example, 100×50 with blurDepth 4
// gives 108×58, and blurDepth 15 is clamped to 10. Returns null when there is no image or the
// shadow bitmap cannot be made.
std::unique_ptr<c32bppDIB> c32bppDIB::CreateDropShadow(int blurDepth, core::OleColor Color) const {
  if (!surface_) return nullptr;
  const int blur = std::clamp(blurDepth, 0, 10);
  auto shadow = std::make_unique<c32bppDIB>();
  shadow->setGdiToken(gdiToken_);
  if (!shadow->InitializeDIB(width_ + 2 * blur, height_ + 2 * blur)) return nullptr;
  dropShadowInto({pixels(), width_, height_}, blur, core::redOf(Color), core::greenOf(Color),
                 core::blueOf(Color), shadow->pixels());
  shadow->setAlpha(true);
  shadow->setImageType(imgBmpPARGB);
  return shadow;
}

bool c32bppDIB::RenderDropShadow_JIT(gdi::DeviceContext* hDC, int X, int Y, int blurDepth,
                                     core::OleColor Color, int Opacity) {
  std::unique_ptr<c32bppDIB> shadow = CreateDropShadow(blurDepth, Color);
  if (!shadow) return false;
  // Zero sizes draw the whole shadow at its own size at X, Y. The shadow is freed when the
  // function returns.
  return shadow->Render(hDC, X, Y, 0, 0, 0, 0, 0, 0, Opacity, true, true, nullptr, -1, 0.0f, 0.0f,
                        false);
}

}  // namespace imaging
