// Drawing a c32bppDIB: the three ways of Render (the system's AlphaBlend,
// the graphics library, the own per-pixel code) and the own code's steps.
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/Numbers.h"
#include "imaging/bridges/gdiplus/cGDIPlus.h"
#include "imaging/dib/c32bppDIB.h"
#include "imaging/render/Blend.h"
#include "imaging/render/GrayScale.h"
#include "imaging/render/Lightness.h"
#include "imaging/render/PixelGrid.h"
#include "imaging/render/Resample.h"
#include "platform/gdi/Blit.h"

namespace imaging {

namespace {

// Borrows a DIB's DC for one call: loads the bitmap when it was not loaded
// and unloads it again afterwards, so the caller's DC state survives.
class DcLoan {
 public:
  // loadedHere_ is declared before dc_, so it is worked out before LoadDIBinDC(true) changes the
  // DC state. A null dib gives a null DC and nothing to undo.
  explicit DcLoan(c32bppDIB* dib)
      : dib_(dib), loadedHere_(dib && dib->hasImage() && !dib->isLoadedInDC()),
        dc_(dib ? dib->LoadDIBinDC(true) : nullptr) {}
  // Unloads only what this loan loaded, so a bitmap that was already in its DC stays there.
  ~DcLoan() {
    if (loadedHere_) dib_->LoadDIBinDC(false);
  }
  DcLoan(const DcLoan&) = delete;
  DcLoan& operator=(const DcLoan&) = delete;
  gdi::DeviceContext* dc() const { return dc_; }

 private:
  c32bppDIB* dib_;
  bool loadedHere_;
  gdi::DeviceContext* dc_;
};

PixelView viewOf(const c32bppDIB& dib) { return {dib.pixels(), dib.Width(), dib.Height()}; }

// Largest work buffer the own code allocates (the byte limit of a section).
constexpr std::int64_t kMaxWorkPixels = INT32_MAX / 4;
// The rotation square grows with the square of the destination's diagonal
// and is made whole, whatever part of it lands on the target; past 64 M
// pixels (256 MB) a rotated draw is refused rather than risk the memory.
constexpr std::int64_t kMaxRotationPixels = std::int64_t{1} << 26;

}  // namespace

bool c32bppDIB::Render(gdi::DeviceContext* destinationDC, int destX, int destY, int destWidth,
                       int destHeight, int SrcX, int SrcY, int srcWidth, int srcHeight,
                       int Opacity, bool /*Blend: accepted, changes nothing*/, bool SetHalfTone,
                       c32bppDIB* destHostDIB, int grayScale, float LightAdjustment, float Angle,
                       bool CenterOnDestXY) {
  // An opacity below 1 draws nothing. The call then succeeds exactly when there is an image.
  if (Opacity < 1) return hasImage();
  if (!surface_ || (!destinationDC && !destHostDIB)) return false;
  if (destHostDIB && !destHostDIB->hasImage()) return false;

  if (destWidth == 0) destWidth = width_;
  if (destHeight == 0) destHeight = height_;
  SrcX = std::max(SrcX, 0);
  SrcY = std::max(SrcY, 0);
  // A negative source size is made positive and its sign moves to the destination, so mirroring is
  // carried by the destination alone. For example, srcWidth −50 with destWidth 100 becomes 50 and
  // −100.
  if (srcWidth == 0) {
    srcWidth = width_;
  } else if (srcWidth < 0) {
    srcWidth = -srcWidth;
    destWidth = -destWidth;
  }
  if (srcHeight == 0) {
    srcHeight = height_;
  } else if (srcHeight < 0) {
    srcHeight = -srcHeight;
    destHeight = -destHeight;
  }
  // The source is clipped to the image. For example, SrcX 30 in a 100-pixel-wide image leaves at
  // most 70 columns.
  srcWidth = std::min(srcWidth, width_ - SrcX);
  srcHeight = std::min(srcHeight, height_ - SrcY);
  if (srcWidth < 1 || srcHeight < 1) return false;

  // Whole multiples of 360, such as 0 or 360, do not rotate. Any fraction, such as 360.5, or any
  // other whole angle, such as 90, takes the rotated path.
  const bool rotate = Angle != std::trunc(Angle) || std::fmod(std::trunc(Angle), 360.0f) != 0.0f;
  // Opacity is taken modulo 100, with 0 read as full. So 100 and 200 give 100, 150 gives 50 and
  // −30 gives 30.
  int opacity = std::abs(Opacity) % 100;
  if (opacity == 0) opacity = 100;
  const float light = (LightAdjustment < -100 || LightAdjustment > 100) ? 0.0f : LightAdjustment;

  // For a rotated draw, the signed half is subtracted. With destWidth −80 that moves the origin 40
  // to the right, because renderRotated later moves it back by the full negative size. Unrotated,
  // the absolute half always moves the origin left and up.
  if (CenterOnDestXY) {
    if (rotate) {
      destX -= destWidth / 2;
      destY -= destHeight / 2;
    } else {
      destX -= std::abs(destWidth / 2);
      destY -= std::abs(destHeight / 2);
    }
  }

  if (rotate) {
    DcLoan hostDC(destHostDIB);
    return renderRotated(destHostDIB ? hostDC.dc() : destinationDC, Angle, destX, destY, destWidth,
                         destHeight, SrcX, SrcY, srcWidth, srcHeight, opacity, destHostDIB,
                         grayScale, light);
  }

  const bool scaling = std::abs(destWidth) != srcWidth || std::abs(destHeight) != srcHeight;
  const bool mirroring = destWidth < 0 || destHeight < 0;
  // AlphaBlend is used only for a plain copy: no GDI+ session, a friendly bitmap, no mirroring,
  // grey or lightness change, and either no scaling or low quality.
  const bool useAlphaBlend = !(isGDIplusEnabled() && gdiToken_ != 0) && isAlphaBlendFriendly() &&
                             !mirroring && grayScale == kNoGrayScale && light == 0.0f &&
                             (!scaling || !highQuality_);

  if (!useAlphaBlend && isGDIplusEnabled()) {
    DcLoan hostDC(destHostDIB);
    return cGDIPlus().RenderWithGDIplus(*this, destHostDIB ? hostDC.dc() : destinationDC, 0.0f,
                                        opacity, destX, destY, destWidth, destHeight, SrcX, SrcY,
                                        srcWidth, srcHeight, highQuality_, grayScale, gdiToken_,
                                        light);
  }

  // Opacity is turned into an alpha from 0 to 255. For example, 50 gives 50 × 255 / 100 = 127.
  const int k = opacity * 255 / 100;
  // This DIB's own DC is loaned for the rest of the call, because AlphaBlend reads from it.
  DcLoan ownDC(this);
  if (useAlphaBlend) {
    DcLoan hostDC(destHostDIB);
    gdi::DeviceContext* target = destHostDIB ? hostDC.dc() : destinationDC;
    if (!target) return false;
    // Halftone stretching is set only when it is asked for and the Win9x bit is clear, and the
    // previous mode is put back after the blend.
    const bool halftone = SetHalfTone && !(flags_ & kCapWin9x);
    const gdi::StretchMode previous =
        halftone ? target->setStretchMode(gdi::StretchMode::Halftone) : target->stretchMode();
    const bool result = gdi::alphaBlend(*target, destX, destY, destWidth, destHeight, *ownDC.dc(),
                                        SrcX, SrcY, srcWidth, srcHeight, {k, alpha_});
    if (halftone) target->setStretchMode(previous);
    return result;
  }

  // The own way: mirror and resample into work buffers as needed, then blend.
  WorkBuffer work;
  // mirrorDIB and scaleDIB apply the lightness into their buffers and set this copy to 0.
  // blendRender therefore applies it only when neither of them did.
  float lightLeft = light;
  const bool mirrored =
      mirroring && mirrorDIB(SrcX, SrcY, srcWidth, srcHeight, destWidth, destHeight, work, nullptr,
                             lightLeft);
  // When scaling, the bound is the drawn-on surface's size, so scaleDIB makes only visible pixels.
  // The scaled buffer is then blended from its own origin.
  if (scaling) {
    WorkBuffer scaled;
    const gdi::Surface* bound = destHostDIB ? destHostDIB->surface() : destinationDC->surface();
    if (!bound) return false;
    if (!scaleDIB(work, SrcX, SrcY, srcWidth, srcHeight, destX, destY, destWidth, destHeight,
                  scaled, bound->width(), bound->height(), lightLeft))
      return false;
    return blendRender(destinationDC, &scaled, true, 0, 0, destX, destY, destWidth, destHeight, k,
                       destHostDIB, grayScale, lightLeft);
  }
  return blendRender(destinationDC, mirrored ? &work : nullptr, false, SrcX, SrcY, destX, destY,
                     destWidth, destHeight, k, destHostDIB, grayScale, lightLeft);
}

bool c32bppDIB::mirrorDIB(int& srcX, int& srcY, int srcWidth, int srcHeight, int& destWidth,
                          int& destHeight, WorkBuffer& out, c32bppDIB* target, float& light) const {
  // With both destination sizes positive there is nothing to flip, and the call returns false with
  // no changes.
  if (destWidth > 0 && destHeight > 0) return false;
  std::uint32_t* to = nullptr;
  if (target) {
    // Writing into a target needs it to be exactly the source rectangle's size, because mirrorInto
    // fills it whole.
    if (target->Width() != srcWidth || target->Height() != srcHeight) return false;
    to = target->pixels();
  } else {
    out = WorkBuffer::create(srcWidth, srcHeight);
    if (out.empty()) return false;
    to = out.pixels.data();
  }
  mirrorInto(viewOf(*this), srcX, srcY, srcWidth, srcHeight, destWidth < 0, destHeight < 0, to);
  // The caller's source origin now refers to the mirrored buffer, whose origin is 0,0. The
  // destination sizes become positive because the flip is done.
  srcX = srcY = 0;
  destWidth = std::abs(destWidth);
  destHeight = std::abs(destHeight);
  if (light != 0.0f) {
    adjustLightness(to, static_cast<std::size_t>(srcWidth) * srcHeight, light);
    light = 0.0f;
  }
  return true;
}

// ScaleDIB. The bound is the size of the surface drawn on: columns right of
// it and rows below it would never be drawn, so they are not made, whatever
// the destination size asks for.
bool c32bppDIB::scaleDIB(WorkBuffer& source, int srcX, int srcY, int srcWidth, int srcHeight,
                         int destX, int destY, int& destWidth, int& destHeight, WorkBuffer& out,
                         int boundWidth, int boundHeight, float& light) const {
  // When the caller passed a mirrored buffer, it is scaled; an empty buffer means this DIB's own
  // pixels are scaled.
  const PixelView from = source.empty() ? viewOf(*this) : source.view();
  if (srcWidth == 0) srcWidth = width_;
  if (srcHeight == 0) srcHeight = height_;

  const int fullWidth = std::abs(destWidth), fullHeight = std::abs(destHeight);
  const int limitWidth = boundWidth - std::max(destX, 0);
  const int limitHeight = boundHeight - std::max(destY, 0);
  ScaleTarget t{};
  t.fullWidth = fullWidth;
  t.fullHeight = fullHeight;
  t.firstColumn = destX < 0 ? -destX : 0;
  // Worked example with destX −20, a full width of 100 and boundWidth 50. firstColumn is 20 and
  // limitWidth is 50, so columns = min(80, 50) = 50.
  t.columns = std::min(destX < 0 ? fullWidth + destX : fullWidth, limitWidth);
  const int visibleRows = destY < 0 ? fullHeight + destY : fullHeight;
  // Worked example with destY −10, a full height of 60 and boundHeight 40. visibleRows is 50 and
  // rows is 40, so firstRow is 10.
  t.rows = std::min(visibleRows, limitHeight);
  t.firstRow = visibleRows - t.rows;  // rows cut at the bottom are the first in memory
  if (t.columns <= 0 || t.rows <= 0) return false;
  // The visible part is capped at kMaxWorkPixels, so a huge destination fails instead of
  // allocating without limit.
  if (static_cast<std::int64_t>(t.columns) * t.rows > kMaxWorkPixels) return false;

  out = WorkBuffer::create(t.columns, t.rows);
  if (!scaleInto(from, srcX, srcY, srcWidth, srcHeight, t, highQuality_, out.pixels.data()))
    return false;
  // The caller's destination size becomes the size of the buffer made. The source buffer is freed
  // because the scaled copy replaces it.
  destWidth = t.columns;
  destHeight = t.rows;
  source.release();
  if (light != 0.0f) {
    adjustLightness(out.pixels.data(), out.pixels.size(), light);
    light = 0.0f;
  }
  return true;
}

bool c32bppDIB::blendRender(gdi::DeviceContext* target, const WorkBuffer* source,
                            bool sourceIsScaled, int srcX, int srcY, int destX, int destY,
                            int width, int height, int k, c32bppDIB* host, int grayScale,
                            float light) const {
  WorkBuffer lightened;
  PixelView from;
  int sx = 0, sy = 0;
  // A negative destination origin is clipped away. For example, destX −5 gives clipX 5 and x 0,
  // and an unscaled source then starts 5 columns further in.
  const int clipX = destX < 0 ? -destX : 0, clipY = destY < 0 ? -destY : 0;
  const int x = destX + clipX, y = destY + clipY;
  if (sourceIsScaled) {
    from = source->view();  // holds exactly the visible part
  } else {
    width -= clipX;
    height -= clipY;
    if (source) {
      from = source->view();
      sx = clipX;
      sy = clipY;
    } else {
      if (light != 0.0f) {
        // Lightness is applied here only to an unmirrored, unscaled source, on a copy so this
        // DIB's pixels stay unchanged.
        lightened = adjustedCopy(viewOf(*this), light);
        from = lightened.view();
      } else {
        from = viewOf(*this);
      }
      sx = srcX + clipX;
      sy = srcY + clipY;
    }
  }
  if (host) {
    // On a host DIB the area is also cut at the host's right and bottom edges.
    width = std::min(width, host->Width() - x);
    height = std::min(height, host->Height() - y);
  }
  if (width < 1 || height < 1) return false;

  GrayWeights weights{};
  const GrayWeights* grey = nullptr;
  if (grayScale != kNoGrayScale) {
    weights = GetGrayScaleWeights(grayScale);
    grey = &weights;
  }
  auto sourceRow = [&](int i) {
    // Memory rows are stored bottom-up, so picture row sy + i is memory row height − 1 − (sy + i).
    // For example, in a 10-row buffer picture row 0 is memory row 9.
    return from.memoryRow(from.height - 1 - (sy + i)) + sx;
  };

  if (host) {
    // Bottom picture row first: both buffers are then walked upward in
    // memory, the direction the processor's prefetching follows best.
    gdi::Surface& canvas = *host->surface();
    if (x == 0 && sx == 0 && width == canvas.width() && width == from.width) {
      // Whole rows on both sides: the rows are one run of memory each.
      blendRow(sourceRow(height - 1), canvas.row(y + height - 1), width * height, 4, k, grey);
      return true;
    }
    for (int i = height - 1; i >= 0; --i)
      blendRow(sourceRow(i), canvas.row(y + i) + static_cast<std::size_t>(x) * 4, width, 4, k, grey);
    return true;
  }
  if (!target || !target->surface()) return false;
  // The target is read once into a 24-bit section and written back once.
  auto section = gdi::Surface::create(width, height, 24, gdi::RowOrder::BottomUp);
  // Returns false when the 24-bit section cannot be created.
  if (!section) return false;
  gdi::DeviceContext sectionDC(section.get());
  gdi::bitBlt(sectionDC, 0, 0, width, height, *target, x, y);
  for (int i = 0; i < height; ++i) blendRow(sourceRow(i), section->row(i), width, 3, k, grey);
  // The blended section replaces the same rectangle of the target that bitBlt read.
  gdi::setDIBitsToDevice(*target, x, y, *section);
  return true;
}

bool c32bppDIB::renderRotated(gdi::DeviceContext* target, float angle, int destX, int destY,
                              int destWidth, int destHeight, int srcX, int srcY, int srcWidth,
                              int srcHeight, int opacity, c32bppDIB* host, int grayScale,
                              float light) {
  // GDI+ rotates when it is enabled and succeeds. Otherwise the own rotation below runs.
  if (isGDIplusEnabled() &&
      cGDIPlus().RenderWithGDIplus(*this, target, angle, opacity, destX, destY, destWidth,
                                   destHeight, srcX, srcY, srcWidth, srcHeight, highQuality_,
                                   grayScale, gdiToken_, light))
    return true;

  // A negative destination size moves the origin to the rectangle's left or top edge before
  // mirroring makes the size positive.
  if (destWidth < 0) destX += destWidth;
  if (destHeight < 0) destY += destHeight;

  WorkBuffer copy;
  PixelView from = viewOf(*this);
  float lightLeft = light;
  if (destWidth < 0 || destHeight < 0) {
    if (mirrorDIB(srcX, srcY, srcWidth, srcHeight, destWidth, destHeight, copy, nullptr, lightLeft))
      from = copy.view();
  } else if (light != 0.0f) {
    // Without mirroring, lightness is applied to a copy so the rotation reads adjusted pixels.
    copy = adjustedCopy(from, light);
    from = copy.view();
  }

  const double xs = static_cast<double>(destWidth) / srcWidth;
  const double ys = static_cast<double>(destHeight) / srcHeight;
  // The angle is rounded half-to-even to whole degrees and then taken modulo 360. For example,
  // 44.5 gives 44, 45.5 gives 46 and 370 gives 10.
  const int wholeDegrees = static_cast<int>(
      std::fmod(core::roundHalfEven(static_cast<double>(angle)), 360.0));
  // The work square's side is the destination's diagonal, rounded. For example, 300×400 gives a
  // side of 500, or 250000 pixels.
  const int size = static_cast<int>(core::roundHalfEven(
      std::sqrt(static_cast<double>(destWidth) * destWidth +
                static_cast<double>(destHeight) * destHeight)));

  c32bppDIB work;
  work.setGDIplusEnabled(isGDIplusEnabled());
  work.setHighQualityInterpolation(highQuality_);
  // Past 2^26 pixels, which is a side above 8192, the draw is refused. It also fails when the
  // square cannot be allocated.
  if (static_cast<std::int64_t>(size) * size > kMaxRotationPixels || !work.InitializeDIB(size, size))
    return false;
  rotateInto(from, srcX, srcY, srcWidth, srcHeight, xs, ys, wholeDegrees, highQuality_, size,
             work.pixels());
  // Frees the mirrored or lightened copy before the square is drawn, because rotateInto has
  // finished reading it.
  copy.release();
  work.setGdiToken(gdiToken_);
  // The square is centred on the destination rectangle's centre and drawn unrotated, with
  // lightness 0 because it was already applied. Halftone is asked for only when drawing to a DC.
  return work.Render(target, destX + destWidth / 2 - size / 2, destY + destHeight / 2 - size / 2, 0,
                     0, 0, 0, 0, 0, opacity, true, host == nullptr, host, grayScale, 0.0f, 0.0f,
                     false);
}

}  // namespace imaging
