// The drawing side of the alpha image control: the drawn size and position
// of the image, the control-sized redraw cache, the drop shadow, the hit area,
// the paint routine and the opacity fade.
#include "controls/alphaimage/aicAlphaImage.h"

#include "controls/alphaimage/cCrossComm.h"

#include "core/Numbers.h"
#include "core/Twips.h"

#include <QCursor>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "platform/gdi/QtView.h"

#include <cmath>
#include <cstdlib>

namespace controls {

namespace {
// The design-time placeholder's checkerboard: square size in pixels and its two colours.
constexpr int kCheckerSize = 12;
constexpr core::OleColor kCheckerLight = 0xFFFFFF;
constexpr core::OleColor kCheckerDark = 0xC0C0C0;
// Small images at their own size make their shadow at paint time: cheaper
// than keeping one.
constexpr int kJitShadowLimit = 128;
// Shortest fade step interval; FadeInOut raises anything below it, e.g. 5 becomes 10.
constexpr int kMinFadeIntervalMs = 10;

// Length of the w by h diagonal, rounded half to even: 30 by 40 gives 50.
int roundedDiagonal(int w, int h) {
  return static_cast<int>(core::roundHalfEven(std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h)));
}
int roundF(float v) { return static_cast<int>(core::roundHalfEven(static_cast<double>(v))); }
}  // namespace

// Width and Height stay untouched without an image. A negative ScaleMethod means the control's
// own, above 4 counts as 4; 4 reports the last layout, 3 the image's size, 1 stretches, the rest
// fit keeping the aspect and 2 never enlarges. Unrotated, 200 by 100 in a 100 by 100 control gives
// factor 0.5, so 100 by 50.
void aicAlphaImage::GetImageScales(int& Width, int& Height, int ScaleMethod, int desiredWidth, int desiredHeight,
                                   bool asRotatedImage) const {
  if (!source_->hasImage()) return;
  const int W = source_->Width();
  const int H = source_->Height();
  if (ScaleMethod < 0) ScaleMethod = scaleMethod_;
  if (ScaleMethod > 4) ScaleMethod = 4;
  if (ScaleMethod == 4) {
    Width = std::abs(scaledCx_);
    Height = scaledCy_;
    return;
  }
  if (desiredWidth <= 0) desiredWidth = pixelWidth();
  if (desiredHeight <= 0) desiredHeight = pixelHeight();
  if (ScaleMethod == 3) {
    Width = W;
    Height = H;
    return;
  }
  if (asRotatedImage) {
    // The image must fit the control at every angle, so its diagonal is what
    // is fitted.
    const int d = roundedDiagonal(W, H);
    // a and b are the image's sides over its diagonal: 30 by 40 gives 0.6 and 0.8, so a 100 by 80
    // control fits to 80 times those, 48 by 64, whose diagonal is 80.
    const float a = static_cast<float>(W) / static_cast<float>(d);
    const float b = static_cast<float>(H) / static_cast<float>(d);
    // Stretching scales each side by its own desired length: in the same control 60 by 64.
    if (ScaleMethod == 1) {
      Width = roundF(static_cast<float>(desiredWidth) * a);
      Height = roundF(static_cast<float>(desiredHeight) * b);
      return;
    }
    const float m = static_cast<float>(std::min(desiredWidth, desiredHeight));
    Width = roundF(m * a);
    Height = roundF(m * b);
    // Method 2 falls back to the image's own size when the fit would enlarge it in either
    // direction.
    if (ScaleMethod == 2 && !(W >= Width && H >= Height)) {
      Width = W;
      Height = H;
    }
    return;
  }
  if (ScaleMethod == 1) {
    Width = desiredWidth;
    Height = desiredHeight;
    return;
  }
  float f = std::min(static_cast<float>(desiredWidth) / static_cast<float>(W),
                     static_cast<float>(desiredHeight) / static_cast<float>(H));
  if (ScaleMethod == 2 && f > 1.0f) f = 1.0f;
  Width = roundF(static_cast<float>(W) * f);
  Height = roundF(static_cast<float>(H) * f);
}

void aicAlphaImage::Resize() {
  // Negative marks the control resizing itself (see below); the resize event that this causes must
  // not lay out again.
  if (scaledCx_ < 0) return;
  // The design-time placeholder always fills the control.
  const bool stalePlaceholder = source_->ImageType() == imaging::imgCheckerBoard &&
                                (source_->Width() != pixelWidth() || source_->Height() != pixelHeight());
  if ((!source_->hasImage() || stalePlaceholder) && !userMode_) {
    if (source_->InitializeDIB(std::max(pixelWidth(), 1), std::max(pixelHeight(), 1))) {
      source_->CreateCheckerBoard(kCheckerSize, kCheckerLight, kCheckerDark);
    }
  }
  if (!source_->hasImage()) {
    scaledCx_ = scaledCy_ = 0;
    rotationSquare_ = 0;
    actualSize_ = false;
    imagePos_ = {};
    CreateHitTestRegion();
    return;
  }
  int cx = 0, cy = 0;
  GetImageScales(cx, cy, scaleMethod_, pixelWidth(), pixelHeight(), rotateEnabled());
  scaledCx_ = cx;
  scaledCy_ = cy;
  if (rotateEnabled()) {
    // The rotated image gets a square as wide as its diagonal; centring it is not clamped, so the
    // square may start outside the control.
    rotationSquare_ = roundedDiagonal(cx, cy);
    if (scaleMethod_ == 4) {
      imagePos_ = {std::max((pixelWidth() - cx) / 2, 0), std::max((pixelHeight() - cy) / 2, 0)};
    } else {
      imagePos_ = {(pixelWidth() - rotationSquare_) / 2, (pixelHeight() - rotationSquare_) / 2};
    }
    actualSize_ = false;
  } else {
    imagePos_ = {std::max((pixelWidth() - cx) / 2, 0), std::max((pixelHeight() - cy) / 2, 0)};
    // True only when drawn 1:1 and unrotated; paintInto then copies just the clipped part of the
    // source.
    actualSize_ = cx == source_->Width() && cy == source_->Height();
  }
  if (autoSize()) {
    imagePos_ = {0, 0};
    const int w = rotateEnabled() ? rotationSquare_ : cx;
    const int h = rotateEnabled() ? rotationSquare_ : cy;
    // With autoSize the control takes the drawn size (the square when rotated) and the image
    // starts at its corner.
    if (w != pixelWidth() || h != pixelHeight()) {
      // Our own resize event must not lay out again half-way.
      scaledCx_ = -cx;
      // Remembered so that the resize event, if it comes after scaledCx_ is restored, is
      // recognised and skipped.
      selfSize_ = QSize(w, h);
      sizeTwips(core::twipsFromPixels(w), core::twipsFromPixels(h));
      scaledCx_ = cx;
    }
  }
  // UpdateRedrawCache builds the hit area itself only when it redrew an active cache; otherwise it
  // is built here.
  if (!UpdateRedrawCache(true, true)) CreateHitTestRegion();
}

// When Resize changed the size, the resize event follows; otherwise the new layout is repainted
// here.
void aicAlphaImage::RefreshLayout() {
  const QSize before = size();
  Resize();
  if (size() == before) repaintNow();
}

// True only when an active cache was redrawn; the cache is made on first use. The shadow is
// rebuilt afterwards, since CreateShadow prefers the fresh cache, except when an active cache
// found nothing to draw.
bool aicAlphaImage::UpdateRedrawCache(bool force, bool rebuildHitArea) {
  bool active = false;
  bool early = false;
  if ((props_ & kPropCacheActive) != 0) {
    const bool missing = cache_ == nullptr;
    if (missing) {
      cache_ = std::make_unique<imaging::c32bppDIB>();
      // The cache is only ever drawn 1:1, which the engine's own blend does
      // far faster than the graphics-library bridge; without a session token
      // it takes that way (grey scale and lightness included).
      cache_->setGdiToken(0);
      cache_->setManageOwnDC(true);
    }
    if (scaledCx_ <= 0 || !source_->hasImage()) {
      early = true;
    } else {
      // Every redraw starts from a clear cache, forced or not: the picture is
      // blended onto it, so a picture with see-through parts would otherwise
      // show the one it replaces (an inversion, say) through them. `force`
      // only ever decided this, so it no longer changes anything.
      static_cast<void>(force);
      if (cache_->Width() != pixelWidth() || cache_->Height() != pixelHeight() || !cache_->hasImage()) {
        cache_->InitializeDIB(pixelWidth(), pixelHeight());
      } else {
        cache_->EraseDIB();
      }
      gdi::DeviceContext* dc = cache_->LoadDIBinDC(true);
      if (rotateEnabled()) {
        cache_->setAlpha(true);
        source_->Render(dc, cache_->Width() / 2, cache_->Height() / 2, scaledCx_, scaledCy_, 0, 0, 0, 0, 100, true,
                        true, cache_.get(), -1, 0, static_cast<float>(rotation_), true);
      } else {
        cache_->setAlpha(source_->Alpha());
        source_->Render(dc, imagePos_.x, imagePos_.y, scaledCx_, scaledCy_, 0, 0, 0, 0, 100, true, false,
                        cache_.get());
      }
      // Left out when CreateHitTestRegion itself fills a temporary cache, which would otherwise
      // call back into it.
      if (rebuildHitArea) CreateHitTestRegion();
      active = true;
    }
  }
  if (!early && shadowEnabled()) CreateShadow();
  return active;
}

void aicAlphaImage::CreateShadow() {
  if (!shadowEnabled() || !source_->hasImage() || scaledCx_ <= 0) {
    shadow_.reset();
    return;
  }
  // Small images drawn 1:1 and unrotated keep no shadow; paintInto then draws one on the fly.
  if (actualSize_ && !rotateEnabled() && source_->Width() <= kJitShadowLimit &&
      source_->Height() <= kJitShadowLimit) {
    shadow_.reset();
    return;
  }
  const core::OleColor color = TranslateSysColor(shadowColor_);
  // From the cache the shadow covers the whole control-sized picture, already positioned and
  // rotated.
  if (cache_ && cache_->hasImage()) {
    shadow_ = cache_->CreateDropShadow(shadowDepth_, color);
  } else if (rotateEnabled()) {
    // Rotated without a cache: the shadow is made from an unrotated scaled copy and turned when
    // painted.
    std::unique_ptr<imaging::c32bppDIB> copy;
    source_->CopyImageTo(copy, scaledCx_, scaledCy_);
    shadow_ = copy ? copy->CreateDropShadow(shadowDepth_, color) : nullptr;
  } else {
    imaging::c32bppDIB scaled;
    if (!scaled.InitializeDIB(scaledCx_, scaledCy_)) {
      shadow_.reset();
      return;
    }
    scaled.setManageOwnDC(true);
    source_->Render(scaled.LoadDIBinDC(true), 0, 0, scaledCx_, scaledCy_, 0, 0, 0, 0, 100, true, true, &scaled);
    shadow_ = scaled.CreateDropShadow(shadowDepth_, color);
  }
  // A shadow made from the cache is drawn 1:1 as well (see the cache).
  if (shadow_) shadow_->setGdiToken(cache_ ? 0 : source_->gdiToken());
}

void aicAlphaImage::CreateHitTestRegion() {
  // A pixel-exact area only while enabled, in user mode, with hit testing on and an image laid
  // out; otherwise the whole control is the hit area.
  if (isEnabled() && userMode_ && hitTest_ > 0 && source_->hasImage() && scaledCx_ > 0) {
    hitRegion_.reset();
    bool temporary = false;
    if (!cache_) {
      // Build the region from a picture of the control as painted, then let
      // the temporary cache go again.
      temporary = true;
      const std::uint32_t saved = props_;
      // The temporary cache must not leave a shadow made from it behind.
      props_ = (props_ | kPropCacheActive) & ~std::uint32_t{kPropShadowEnabled};
      UpdateRedrawCache(true, false);
      props_ = saved;
    }
    if (cache_ && cache_->hasImage()) hitRegion_ = cache_->CreateRegion(hitTest_ - 1);
    if (temporary) cache_.reset();
    // Mode 1 reduces the region to its bounding box; otherwise a missing region empties the
    // rectangle, so nothing hits.
    if (hitTest_ == 1) {
      hitRect_ = hitRegion_ ? hitRegion_->boundingBox() : gdi::Rect{};
      hitRegion_.reset();
    } else if (!hitRegion_) {
      hitRect_ = {};
    }
    return;
  }
  hitRegion_.reset();
  hitRect_ = {0, 0, pixelWidth(), pixelHeight()};
}

bool aicAlphaImage::inHitArea(int x, int y) const {
  if (hitRegion_) return hitRegion_->contains(x, y);
  return hitRect_.contains(x, y);
}

// HitResult is only ever set to a hit here, never cleared. The capturing control keeps capture
// until a result is outside; any other control drops the current capture and, on a hit, takes it,
// emits MouseEnter and starts polling every 100 ms.
void aicAlphaImage::HitTest(int X, int Y, int& HitResult) {
  if (inHitArea(X, Y)) HitResult = kHitHit;
  if (!userMode_ || !crossComm_) return;
  if (crossComm_->CapturedControl() == this) {
    if (HitResult != kHitOutside) return;
    trackTimer_.stop();
    tag_.clear();
    // The write releases this control, which raises MouseExit.
    crossComm_->setCapturedControl(nullptr);
    return;
  }
  if (crossComm_->CapturedControl()) crossComm_->setCapturedControl(nullptr);
  if (HitResult == kHitHit) {
    const QPoint containerOrigin = parentWidget() ? parentWidget()->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    // Cursor offset from the hit point in container terms: container at (100, 50) on screen,
    // cursor at (130, 70), hit at (20, 15) gives (10, 5).
    cursorOffset_ = QCursor::pos() - containerOrigin - QPoint(X, Y);
    crossComm_->setCapturedControl(this);
    emit MouseEnter();
    trackTimer_.start(100);
    tag_ = QStringLiteral("Timer");
  }
}

void aicAlphaImage::repaintNow() {
  emit Repainted();
  update();
}

void aicAlphaImage::paintInto(imaging::c32bppDIB& target, gdi::Rect clip) {
  // Nothing is drawn while the control resizes itself or has no layout.
  if (scaledCx_ < 0 || !source_->hasImage() || scaledCx_ == 0) return;
  const int cw = pixelWidth();
  const int ch = pixelHeight();
  gdi::Rect imageRect = rotateEnabled()
                            ? gdi::Rect{imagePos_.x, imagePos_.y, imagePos_.x + rotationSquare_,
                                        imagePos_.y + rotationSquare_}
                            : gdi::Rect{imagePos_.x, imagePos_.y, imagePos_.x + scaledCx_, imagePos_.y + scaledCy_};
  if (cache_) imageRect = {0, 0, cw, ch};
  const gdi::Rect area = clip.intersected(imageRect.offset(userOffset_.x, userOffset_.y));
  // The shadow can reach outside the image, so it is drawn even when the clip misses the image.
  if (area.isEmpty() && !shadowEnabled()) return;
  gdi::DeviceContext* dc = target.LoadDIBinDC(true);
  if (shadowEnabled()) {
    const int shadowOpacity = shadowOpacity_ * opacity_ / 100;
    const core::OleColor color = TranslateSysColor(shadowColor_);
    if (!shadow_) {
      // No stored shadow: one is drawn on the fly, centred by the source's own size plus the
      // shadow offset.
      source_->RenderDropShadow_JIT(dc, (cw - source_->Width()) / 2 + shadowX_, (ch - source_->Height()) / 2 + shadowY_,
                                    shadowDepth_, color, shadowOpacity);
    } else if (rotateEnabled() && !cache_) {
      shadow_->Render(dc, cw / 2 + shadowX_, ch / 2 + shadowY_, scaledCx_, scaledCy_, 0, 0, 0, 0, shadowOpacity, true,
                      true, &target, grayFormula_, 0, static_cast<float>(rotation_), true);
    } else {
      // A shadow made from the redraw cache already holds the rotated,
      // positioned picture: drawn as it is, it stays aligned with the image.
      shadow_->Render(dc, (cw - shadow_->Width()) / 2 + shadowX_, (ch - shadow_->Height()) / 2 + shadowY_, 0, 0, 0,
                      0, 0, 0, shadowOpacity, true, false, &target);
    }
  }
  if (area.isEmpty()) return;
  const int ox = userOffset_.x;
  const int oy = userOffset_.y;
  // The cache is sampled at the clipped area moved back by the user offset, so only the exposed
  // part is copied.
  if (cache_) {
    cache_->Render(dc, area.left, area.top, area.width(), area.height(), area.left - ox, area.top - oy, area.width(),
                   area.height(), opacity_, true, true, &target, grayFormula_, intensity_);
  } else if (rotateEnabled()) {
    source_->Render(dc, cw / 2 + ox, ch / 2 + oy, scaledCx_, scaledCy_, 0, 0, 0, 0, opacity_, true, true, &target,
                    grayFormula_, intensity_, static_cast<float>(rotation_), true);
  } else if (actualSize_) {
    source_->Render(dc, area.left, area.top, area.width(), area.height(), area.left - imagePos_.x - ox,
                    area.top - imagePos_.y - oy, area.width(), area.height(), opacity_, true, true, &target,
                    grayFormula_, intensity_);
  } else {
    source_->Render(dc, imagePos_.x + ox, imagePos_.y + oy, scaledCx_, scaledCy_, 0, 0, 0, 0, opacity_, true, true,
                    &target, grayFormula_, intensity_);
  }
}

void aicAlphaImage::paintEvent(QPaintEvent* event) {
  if (scaledCx_ <= 0 || !source_->hasImage() || width() <= 0 || height() <= 0) return;
  if (!paintBuffer_) {
    paintBuffer_ = std::make_unique<imaging::c32bppDIB>();
    paintBuffer_->setManageOwnDC(true);
  }
  // The buffer follows the widget's size and is cleared every paint, so the picture is always
  // drawn afresh.
  if (paintBuffer_->Width() != width() || paintBuffer_->Height() != height()) {
    paintBuffer_->InitializeDIB(width(), height());
  } else {
    paintBuffer_->EraseDIB();
  }
  const QRect r = event->rect();
  // QRect's right and bottom are inclusive while gdi::Rect's lie one past, hence the plus one.
  paintInto(*paintBuffer_, {r.left(), r.top(), r.right() + 1, r.bottom() + 1});
  QPainter painter(this);
  painter.setClipRegion(event->region());
  painter.drawImage(0, 0, gdi::toQImage(*paintBuffer_->surface()));
}

void aicAlphaImage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A hidden widget gets its resize events late; the size we gave ourselves
  // is already laid out and must not be fitted again.
  if (!selfSize_.isEmpty() && event->size() == selfSize_) {
    selfSize_ = QSize();
    return;
  }
  selfSize_ = QSize();
  Resize();
}

void aicAlphaImage::stopFade() {
  fadeTimer_.stop();
  fadeStep_ = 0;
}

void aicAlphaImage::FadeInOut(int FinalOpacity, int FadeStepPercent, int FadeDelayInterval) {
  stopFade();
  FinalOpacity = std::clamp(FinalOpacity, 0, 100);
  // A zero step or an opacity already at the target starts nothing and emits no FadeTerminated.
  if (FadeStepPercent == 0 || FinalOpacity == opacity_) return;
  fadeStep_ = std::abs(FadeStepPercent);
  if (FinalOpacity < opacity_) fadeStep_ = -fadeStep_;
  fadeInterval_ = FadeDelayInterval > kMinFadeIntervalMs - 1 ? FadeDelayInterval : kMinFadeIntervalMs;
  fadeTarget_ = FinalOpacity;
  fadeStep();
}

// Steps until the next would reach or pass the target, then sets the target itself and emits
// FadeTerminated: opacity 80, target 50, step 20 gives 60, then 40 would pass, so 50.
void aicAlphaImage::fadeStep() {
  fadeTimer_.stop();
  const int next = opacity_ + fadeStep_;
  if ((fadeStep_ > 0 && next >= fadeTarget_) || (fadeStep_ < 0 && next <= fadeTarget_)) fadeStep_ = 0;
  if (fadeStep_ != 0) {
    setOpacity(next);
    fadeTimer_.start(fadeInterval_);
  } else {
    setOpacity(fadeTarget_);
    emit FadeTerminated(opacity_);
  }
}

}  // namespace controls
