// The control's properties, persistence, masking and loading.
#include "controls/alphaimage/aicAlphaImage.h"

#include "controls/alphaimage/cCrossComm.h"
#include "core/Twips.h"
#include "imaging/load/DibLoading.h"

#include <QBuffer>
#include <QByteArray>
#include <QCursor>
#include <QImage>
#include <QPixmap>

#include <cmath>
#include <cstdlib>

namespace controls {

namespace {
// The colour the mask starts from, both for new controls and when a stored set has no MaskColor or
// Mask entry.
constexpr core::OleColor kDefaultMask = core::kButtonFace;
constexpr core::OleColor kDefaultShadow = 0x404040;
// The only bits of props_ that survive a read whose image failed to load; every image-dependent
// flag is dropped.
constexpr std::uint32_t kStoredWithoutImage = kPropStretchQuality | kPropKeepOriginalFormat;

// Pictures of these types are saved as PNG, with their effects stripped, rather than as original
// bytes. 7 is also what ImageType reports for a bitmap with alpha when no encoder is available.
bool isBitmapType(int type) { return type == imaging::imgBitmap || type == 6 || type == 7; }
// The checkerboard that ClearImage draws at design time; saving, ImageType and GetOriginalBytes
// all treat it as no picture.
bool isPlaceholder(int type) { return type == imaging::imgCheckerBoard; }

std::vector<std::uint8_t> toBytes(const QByteArray& a) { return {a.begin(), a.end()}; }
QByteArray toQBytes(const std::vector<std::uint8_t>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}
}  // namespace

// source_ exists from the start and is never null, so every method may call it; it holds no
// picture until a load succeeds.
aicAlphaImage::aicAlphaImage(QWidget* parent) : QWidget(parent), source_(std::make_unique<imaging::c32bppDIB>()) {
  // No background of our own: the container shows through every pixel the
  // image leaves transparent.
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
  // Without tracking, Qt sends mouseMoveEvent only while a button is held, and MouseMove and the
  // hit test would miss plain hovering.
  setMouseTracking(true);
  // The key events need the focus: a click or Tab gives it, as to any
  // control that can take it (a disabled one never does).
  setFocusPolicy(Qt::StrongFocus);
  // Both timers are one-shot. trackingTick re-arms the tracking timer only while the cursor stays
  // in the hit area, so tracking ends by itself once the cursor leaves.
  trackTimer_.setSingleShot(true);
  fadeTimer_.setSingleShot(true);
  connect(&trackTimer_, &QTimer::timeout, this, &aicAlphaImage::trackingTick);
  connect(&fadeTimer_, &QTimer::timeout, this, &aicAlphaImage::fadeStep);
}

aicAlphaImage::~aicAlphaImage() {
  // The fade timer is stopped before the buffers go, so no pending step can run against them.
  stopFade();
  cache_.reset();
  shadow_.reset();
  hitRegion_.reset();
  // Unregisters from the shared services before this control drops its share of them; the last
  // control to let go destroys them.
  if (crossComm_) crossComm_->RemoveRef(this);
  crossComm_.reset();
}

core::OleColor aicAlphaImage::TranslateSysColor(core::OleColor color) { return core::translateColor(color); }

// ---------------------------------------------------------------- persistence

void aicAlphaImage::InitProperties() {
  // Joining first gives source_ its GDI token before anything is drawn or sized.
  AttachCrossComm();
  opacity_ = 100;
  grayFormula_ = -1;
  scaleMethod_ = 0;
  maskColor_ = kDefaultMask;
  // A new control starts with high-quality stretching and auto-size on, matching the interpolation
  // set just below.
  props_ = kPropStretchQuality | kPropAutoSize;
  shadowColor_ = kDefaultShadow;
  shadowDepth_ = 2;
  shadowX_ = 2;
  shadowY_ = 2;
  shadowOpacity_ = 50;
  source_->setHighQualityInterpolation(true);
  readContainerScaleMode();
  Resize();
}

// The picture is loaded only after every other property has been read, because the load needs the
// control's pixel size and keepOriginalFormat, and the effects applied after it need mirror, mask
// and inversion.
void aicAlphaImage::ReadProperties(const platform::PropertyBag& bag) {
  AttachCrossComm();
  const std::optional<QByteArray> image = bag.readBytes("Image");
  // Out-of-range stored values are pulled into range, not rejected. A stored Opacity of 150 reads
  // as 100, whereas setOpacity would wrap it to 50.
  scaleMethod_ = std::clamp(bag.readInt("Scaler", 0), 0, 4);
  opacity_ = std::clamp(bag.readInt("Opacity", 100), 0, 100);
  mirror_ = std::clamp(bag.readInt("Mirror", 0), 0, 3);
  // C++ remainder keeps the sign: 400 reads as 40 and -30 stays -30.
  rotation_ = bag.readInt("Angle", 0) % 360;
  // Reading is not a change: these go straight to the widget, without notices.
  setEnabled(bag.readBool("Enabled", true));
  mousePointer_ = bag.readInt("MPointer", 0);
  oleDropMode_ = bag.readInt("OLEdrop", 0);
  // Drops are accepted for any nonzero mode; the drag handlers act only on the manual and
  // automatic modes.
  setAcceptDrops(oleDropMode_ != 0);
  if (auto icon = bag.readBytes("MIcon")) mouseIcon_ = platform::StdPicture::fromData(*icon);
  applyCursor();
  grayFormula_ = std::clamp(bag.readInt("GrayScale", -1), -1, 7);
  hitTest_ = std::clamp(bag.readInt("HitTest", 0), 0, 3);
  // The cache flag is run-time state; it is set again below only when a cache is actually built.
  props_ = static_cast<std::uint32_t>(bag.readInt("Props", 1)) & ~std::uint32_t{kPropCacheActive};
  maskApplied_ = bag.readBool("MaskUsed", false);
  maskColor_ = bag.readColor("MaskColor", kDefaultMask);
  maskUsed_ = std::clamp(bag.readInt("MaskSource", 0), 0, 5);
  // The colour in use is stored only while a mask is applied, as WriteProperties writes it.
  if (maskApplied_) maskInUse_ = bag.readColor("Mask", kDefaultMask);
  shadowColor_ = bag.readColor("ShadowColor", kDefaultShadow);
  shadowDepth_ = std::clamp(bag.readInt("ShadowDepth", 2), 0, 10);
  shadowX_ = bag.readInt("ShadowX", 2);
  shadowY_ = bag.readInt("ShadowY", 2);
  shadowOpacity_ = std::clamp(bag.readInt("ShadowOpacity", 50), 0, 100);
  intensity_ = static_cast<float>(std::clamp(bag.readDouble("Intensity", 0), -100.0, 100.0));
  // Only the fixed-size method (4) stores its size.
  if (scaleMethod_ == 4) {
    scaledCx_ = bag.readInt("ScaleCx", 0);
    scaledCy_ = bag.readInt("ScaleCy", 0);
  }
  readContainerScaleMode();
  source_->setHighQualityInterpolation(stretchQuality());

  bool loaded = false;
  if (image) {
    std::vector<std::uint8_t> bytes = toBytes(*image);
    // At design time the original bytes are always kept, so a later save can write them back
    // unchanged.
    loaded = imaging::LoadPicture_Stream(*source_, bytes, pixelWidth(), pixelHeight(), 0, 0,
                                         !userMode_ || keepOriginalFormat(), 32);
  }
  // Without a picture, image-dependent settings return to their defaults; the fixed-size method
  // falls back to 0 because its size came from the picture.
  if (!loaded) {
    if (scaleMethod_ == 4) scaleMethod_ = 0;
    props_ &= kStoredWithoutImage;
    rotation_ = 0;
    opacity_ = 100;
    mirror_ = 0;
    scaledCx_ = scaledCy_ = 0;
  } else {
    // The stored picture is plain (WriteProperties strips the effects), so mirror, mask and
    // inversion are re-applied here.
    applyStoredEffects();
    if (autoRedraw() && userMode_) {
      props_ |= kPropCacheActive;
      // When the cache update reports false, the hit area is built directly.
      if (!UpdateRedrawCache(true, true)) CreateHitTestRegion();
    }
    if (shadowEnabled()) CreateShadow();
  }
  Resize();
}

// The picture is stored in one of three ways: empty for no picture or the placeholder; as PNG for
// bitmap types, and only when GDI+ or zlib can encode it; otherwise in its original bytes.
void aicAlphaImage::WriteProperties(platform::PropertyBag& bag) {
  const int type = source_->ImageType();
  if (isPlaceholder(type) || !source_->hasImage()) {
    bag.writeBytes("Image", {});
  } else if (isBitmapType(type)) {
    if (source_->isGDIplusEnabled() || imaging::isZlibEnabled(*source_)) {
      // Store the plain picture: the effects are re-applied when it is read.
      ApplyMirror(0);
      // The mask is removed before the inversion is undone, because RemoveMask inverts its fill
      // colour itself while the picture is still inverted.
      if (maskApplied_) RemoveMask();
      if (inversedImage()) source_->MakeImageInverse();
      std::vector<std::uint8_t> png;
      // A failed PNG save writes an empty image entry, which reads back as no picture.
      bag.writeBytes("Image", source_->SaveToStream_PNG(png) ? toQBytes(png) : QByteArray());
      // Put the effects back so the control keeps showing what its
      // properties say, exactly as a read of the stored set would.
      applyStoredEffects();
    } else {
      // With no encoder available, a bitmap is not stored at all.
      bag.writeBytes("Image", {});
    }
  } else {
    std::vector<std::uint8_t> original;
    // The result of the call is not checked; whatever bytes it leaves are written.
    source_->GetOrginalFormat(original);
    bag.writeBytes("Image", toQBytes(original));
  }
  // Each third argument is the default ReadProperties falls back to for that name, so the two must
  // change together.
  bag.writeInt("Scaler", scaleMethod_, 0);
  bag.writeInt("Opacity", opacity_, 100);
  bag.writeInt("Mirror", mirror_, 0);
  bag.writeInt("Angle", rotation_, 0);
  bag.writeBool("Enabled", isEnabled(), true);
  bag.writeInt("MPointer", mousePointer_, 0);
  bag.writeInt("OLEdrop", oleDropMode_, 0);
  {
    // The pointer picture is kept in file form; PNG keeps its alpha.
    QByteArray icon;
    if (mouseIcon_ && !mouseIcon_->image().isNull()) {
      QBuffer buffer(&icon);
      buffer.open(QIODevice::WriteOnly);
      mouseIcon_->image().save(&buffer, "PNG");
    }
    bag.writeBytes("MIcon", icon);
  }
  bag.writeInt("GrayScale", grayFormula_, -1);
  bag.writeInt("HitTest", hitTest_, 0);
  // The run-time cache flag is never stored, just as the read strips it.
  bag.writeInt("Props", static_cast<std::int32_t>(props_ & ~std::uint32_t{kPropCacheActive}), 1);
  bag.writeBool("MaskUsed", maskApplied_, false);
  bag.writeColor("MaskColor", maskColor_, kDefaultMask);
  bag.writeInt("MaskSource", maskUsed_, 0);
  if (maskApplied_) bag.writeColor("Mask", maskInUse_, kDefaultMask);
  bag.writeColor("ShadowColor", shadowColor_, kDefaultShadow);
  bag.writeInt("ShadowDepth", shadowDepth_, 2);
  bag.writeInt("ShadowX", shadowX_, 2);
  bag.writeInt("ShadowY", shadowY_, 2);
  bag.writeInt("ShadowOpacity", shadowOpacity_, 50);
  bag.writeDouble("Intensity", intensity_, 0);
  if (scaleMethod_ == 4) {
    bag.writeInt("ScaleCx", std::abs(scaledCx_), 0);
    bag.writeInt("ScaleCy", scaledCy_, 0);
  }
}

// ---------------------------------------------------------------- properties

int aicAlphaImage::ImageType() const {
  const int type = source_->ImageType();
  // Returns 0 for no picture or the placeholder. Otherwise the result follows GetImageBytes with
  // asFileFormat: the original type when keeping the original format, PNG when an encoder exists,
  // else 7 for alpha or a plain bitmap.
  if (type == imaging::imgNone || type == imaging::imgBlank || isPlaceholder(type) || !source_->hasImage()) return 0;
  if (keepOriginalFormat()) return type;
  if (source_->isGDIplusEnabled() || imaging::isZlibEnabled(*source_)) return imaging::imgPNG;
  return source_->Alpha() ? 7 : imaging::imgBitmap;
}

void aicAlphaImage::setAutoRedraw(bool value) {
  if (value == autoRedraw()) return;
  props_ ^= kPropAutoRedraw;
  // At design time only the flag changes. At run time the cache is built or dropped at once, and
  // when it is dropped the hit area and shadow are rebuilt from source_.
  if (userMode_) {
    if (value) {
      props_ |= kPropCacheActive;
      if (!UpdateRedrawCache(true, true)) CreateHitTestRegion();
    } else {
      props_ &= ~std::uint32_t{kPropCacheActive};
      cache_.reset();
      CreateHitTestRegion();
      if (shadowEnabled()) CreateShadow();
    }
    repaintNow();
  }
  notify("AutoRedraw");
}

void aicAlphaImage::setHitTest(int value) {
  // Values outside 0..3 and repeats are ignored without a notice.
  if (value < 0 || value > 3 || value == hitTest_) return;
  hitTest_ = value;
  CreateHitTestRegion();
  notify("HitTest");
}

void aicAlphaImage::setMaskColor(core::OleColor value) {
  // The picture is re-keyed only while the colour mask (source 1) is in use. RemoveMask first
  // makes the old transparent pixels opaque again, so they don't stay cut out. Even the same
  // colour is re-applied.
  if (maskApplied_ && maskUsed_ == 1 && source_->hasImage()) {
    RemoveMask();
    core::OleColor key = TranslateSysColor(value);
    // The pixels are inverted, so the key is inverted to match. maskInUse_ keeps the plain colour.
    if (inversedImage()) key ^= 0xFFFFFF;
    source_->MakeTransparent(key);
    maskInUse_ = value;
    refreshAfterPixelChange(true);
  }
  // The colour is stored and announced whether or not the picture was re-keyed.
  maskColor_ = value;
  notify("MaskColor");
}

core::OleColor aicAlphaImage::cornerColor(int source) const {
  const int right = source_->Width() - 1;
  const int bottom = source_->Height() - 1;
  // Sources 2 to 5 pick a corner: 2 top-left, 3 top-right, 4 bottom-left, 5 bottom-right. For
  // example, 4 reads (0, Height-1). The mask drops the pixel's top byte.
  const int x = (source == 3 || source == 5) ? right : 0;
  const int y = (source == 4 || source == 5) ? bottom : 0;
  return static_cast<core::OleColor>(source_->GetPixel(x, y)) & 0xFFFFFF;
}

void aicAlphaImage::setMaskUsed(int value) {
  if (value < 0 || value > 5 || value == maskUsed_) return;
  // A picture with its own alpha refuses a mask unless one is already applied; RemoveMask clears
  // the alpha flag.
  if (!maskApplied_ && source_->Alpha()) return;
  if (isPlaceholder(source_->ImageType()) || !source_->hasImage()) return;
  // The previous key is undone before a new one is applied, otherwise both colours would end up
  // transparent.
  if (maskApplied_) RemoveMask();
  if (value == 0) {
    maskApplied_ = false;
  } else {
    core::OleColor key;
    if (value == 1) {
      maskInUse_ = maskColor_;
      key = TranslateSysColor(maskColor_);
      if (inversedImage()) key ^= 0xFFFFFF;
    } else {
      key = cornerColor(value);
      // The pixel as read is what must vanish; the colour in use is kept as
      // it would be without the inversion, so RemoveMask can re-invert it.
      maskInUse_ = inversedImage() ? (key ^ 0xFFFFFF) : key;
    }
    maskApplied_ = true;
    source_->MakeTransparent(key);
  }
  refreshAfterPixelChange(true);
  maskUsed_ = value;
  notify("MaskUsed");
}

// Only fully transparent pixels (alpha 0) are refilled; partly transparent ones keep their alpha.
void aicAlphaImage::RemoveMask() {
  if (!source_->hasImage()) return;
  core::OleColor fill = TranslateSysColor(maskInUse_);
  if (inversedImage()) fill ^= 0xFFFFFF;
  // OLE colour is BGR in memory order reversed: R low byte.
  const std::uint32_t opaque = 0xFF000000u | ((fill & 0xFF) << 16) | (fill & 0xFF00) | ((fill >> 16) & 0xFF);
  std::vector<std::uint8_t> bits;
  if (!source_->GetDIBbits(bits)) return;
  // The bits are B, G, R, A per pixel: OLE red 0x0000FF is written as bytes 00 00 FF FF.
  for (std::size_t i = 0; i + 3 < bits.size(); i += 4) {
    if (bits[i + 3] == 0) {
      bits[i] = static_cast<std::uint8_t>(opaque);
      bits[i + 1] = static_cast<std::uint8_t>(opaque >> 8);
      bits[i + 2] = static_cast<std::uint8_t>(opaque >> 16);
      bits[i + 3] = 0xFF;
    }
  }
  source_->SetDIBbits(bits);
  // The picture is now fully opaque, so it no longer counts as having alpha for setMaskUsed and
  // ProcessNewImage.
  source_->setAlpha(false);
}

void aicAlphaImage::refreshAfterPixelChange(bool rebuildHitArea) {
  // When the cache reports false, the hit area is rebuilt here, but only if the caller asked for a
  // rebuild.
  if (!UpdateRedrawCache(true, rebuildHitArea) && rebuildHitArea) CreateHitTestRegion();
  if (shadowEnabled()) CreateShadow();
  repaintNow();
}

void aicAlphaImage::setInversedImage(bool value) {
  if (value == inversedImage()) return;
  props_ ^= kPropInversedImage;
  // MakeImageInverse flips the pixels both ways, so the same call both sets and clears the
  // inversion.
  source_->MakeImageInverse();
  notify("InversedImage");
  UpdateRedrawCache(false, false);
  repaintNow();
}

void aicAlphaImage::setAutoSize(bool value) {
  if (value == autoSize()) return;
  props_ ^= kPropAutoSize;
  RefreshLayout();
  notify("AutoSize");
}

void aicAlphaImage::setScaleMethod(int value) {
  if (value < 0 || value > 4 || value == scaleMethod_) return;
  // Fixed size keeps the size current when it was chosen.
  if (value == 4) GetImageScales(scaledCx_, scaledCy_, scaleMethod_, 0, 0, rotateEnabled());
  // GetImageScales (above) was given the old method, so it must run before this assignment.
  scaleMethod_ = value;
  RefreshLayout();
  notify("Stretch");
}

void aicAlphaImage::setStretchQuality(bool value) {
  if (value == stretchQuality()) return;
  props_ ^= kPropStretchQuality;
  source_->setHighQualityInterpolation(value);
  repaintNow();
  notify("StretchQuality");
}

void aicAlphaImage::setOpacity(int value) {
  // 150 means 50 and 100 stays 100: the value wraps into 1..100.
  if (value != 0) {
    value = std::abs(value) % 100;
    if (value == 0) value = 100;
  }
  opacity_ = value;
  notify("Opacity");
  repaintNow();
}

void aicAlphaImage::ApplyMirror(int newValue) {
  // Only the axes where the new value differs from mirror_ are flipped, bit 1 as MirrorImage's
  // first flag and bit 2 as its second. For example, going from 1 to 3 flips only the second.
  // Callers update mirror_ themselves.
  const int differs = mirror_ ^ newValue;
  source_->MirrorImage((differs & 1) != 0, (differs & 2) != 0);
}

void aicAlphaImage::setMirror(int value) {
  if (value < 0 || value > 3) return;
  // The same value still refreshes; it simply flips nothing.
  ApplyMirror(value);
  mirror_ = value;
  refreshAfterPixelChange(true);
  notify("Mirror");
}

void aicAlphaImage::setKeepOriginalFormat(bool value) {
  if (value == keepOriginalFormat()) return;
  // Only the flag changes; it affects later loads and what ImageType and GetImageBytes report.
  props_ ^= kPropKeepOriginalFormat;
  notify("KeepOriginalFormat");
}

void aicAlphaImage::setGrayScale(int value) {
  if (value < 0 || value > 8) return;
  // The property runs 0..8 and is stored one lower, in the -1..7 range ReadProperties clamps to.
  grayFormula_ = value - 1;
  notify("GrayScale");
  repaintNow();
}

void aicAlphaImage::setIntensityOffset(float value) {
  // Out-of-range values are ignored here, while a read clamps them.
  if (value == intensity_ || value < -100 || value > 100) return;
  intensity_ = value;
  notify("Intensity");
  repaintNow();
}

void aicAlphaImage::setRotateEnabled(bool value) {
  if (value == rotateEnabled()) return;
  props_ ^= kPropRotateEnabled;
  RefreshLayout();
  notify("RotateEnabled");
}

void aicAlphaImage::setRotation(int value) {
  // Remainder keeps the sign: 370 becomes 10. The angle is stored even while rotation is off, but
  // only redraws and raises a notice when it is on.
  value %= 360;
  if (value == rotation_) return;
  rotation_ = value;
  if (rotateEnabled()) {
    refreshAfterPixelChange(true);
    notify("Rotation");
  }
}

void aicAlphaImage::setEnabledFlag(bool value) {
  if (value == isEnabled()) return;
  setEnabled(value);
  // A disabled control leaves the shared services and stops tracking, so it can't hold the
  // mouse-over role.
  if (userMode_ && crossComm_) {
    if (value) {
      crossComm_->AddRef(this);
    } else {
      stopTracking();
      crossComm_->RemoveRef(this);
    }
  }
  CreateHitTestRegion();
  notify("Enabled");
}

void aicAlphaImage::setShadowEnabled(bool value) {
  if (value == shadowEnabled()) return;
  props_ ^= kPropShadowEnabled;
  // Colour and depth change the shadow's pixels, so it is rebuilt even while disabled. Offsets and
  // opacity only repaint, and only when the shadow is shown.
  CreateShadow();
  repaintNow();
  notify("ShadowEnabled");
}

void aicAlphaImage::setShadowColor(core::OleColor value) {
  if (value == shadowColor_) return;
  shadowColor_ = value;
  CreateShadow();
  repaintNow();
  notify("ShadowColor");
}

void aicAlphaImage::setShadowDepth(int value) {
  if (value < 0 || value > 10 || value == shadowDepth_) return;
  shadowDepth_ = value;
  CreateShadow();
  repaintNow();
  notify("ShadowDepth");
}

void aicAlphaImage::setShadowOffsetX(int value) {
  if (value == shadowX_) return;
  shadowX_ = value;
  if (shadowEnabled()) repaintNow();
  notify("ShadowOffsetX");
}

void aicAlphaImage::setShadowOffsetY(int value) {
  if (value == shadowY_) return;
  shadowY_ = value;
  if (shadowEnabled()) repaintNow();
  notify("ShadowOffsetY");
}

void aicAlphaImage::setShadowOpacity(int value) {
  if (value < 0 || value > 100 || value == shadowOpacity_) return;
  shadowOpacity_ = value;
  if (shadowEnabled()) repaintNow();
  notify("ShadowOpacity");
}

void aicAlphaImage::applyCursor() {
  // Pointer 99 uses the icon picture with its hot spot. 1..15 index the table, whose entry 0 is
  // never reached. 0, 99 without a picture and any other value restore the default cursor.
  if (mousePointer_ == 99 && mouseIcon_ && !mouseIcon_->image().isNull()) {
    setCursor(QCursor(QPixmap::fromImage(mouseIcon_->image()), mouseIcon_->hotSpot().x(), mouseIcon_->hotSpot().y()));
    return;
  }
  static const Qt::CursorShape kShapes[] = {Qt::ArrowCursor,     Qt::ArrowCursor,     Qt::CrossCursor,
                                            Qt::IBeamCursor,     Qt::ArrowCursor,     Qt::SizeAllCursor,
                                            Qt::SizeBDiagCursor, Qt::SizeVerCursor,   Qt::SizeFDiagCursor,
                                            Qt::SizeHorCursor,   Qt::UpArrowCursor,   Qt::WaitCursor,
                                            Qt::ForbiddenCursor, Qt::BusyCursor,      Qt::WhatsThisCursor,
                                            Qt::SizeAllCursor};
  if (mousePointer_ > 0 && mousePointer_ < 16) {
    setCursor(kShapes[mousePointer_]);
  } else {
    unsetCursor();
  }
}

void aicAlphaImage::setMousePointer(int value) {
  // There is no range check; out-of-range values fall to the default cursor in applyCursor.
  mousePointer_ = value;
  applyCursor();
  notify("MousePointer");
}

void aicAlphaImage::setMouseIcon(const platform::Picture& icon) {
  mouseIcon_ = icon;
  applyCursor();
  notify("MouseIcon");
}

void aicAlphaImage::setOLEDropMode(int value) {
  oleDropMode_ = value;
  // There is no range check; any nonzero mode accepts drops.
  setAcceptDrops(value != 0);
  notify("OLEDropMode");
}

bool aicAlphaImage::isMouseOver() const {
  // The cast selects the ICrossComm base, the type the captured control is held as.
  return isEnabled() && crossComm_ && crossComm_->CapturedControl() == static_cast<const ICrossComm*>(this);
}

// Any nonzero token counts, including the -1 used by later services objects of the same window.
bool aicAlphaImage::GDIplusInitialized() const { return crossComm_ && crossComm_->gdiToken() != 0; }

// ---------------------------------------------------------------- images

void aicAlphaImage::reapplyMirror() {
  // The picture in the source is unmirrored; flip it to the current setting.
  const int wanted = mirror_;
  // With mirror_ at 0, ApplyMirror flips exactly the wanted axes; wanted 2 flips only the second.
  mirror_ = 0;
  ApplyMirror(wanted);
  mirror_ = wanted;
}

void aicAlphaImage::applyStoredEffects() {
  // This is the reverse of WriteProperties' stripping order: mirror, then mask, then inversion.
  reapplyMirror();
  // The colour in use is always the plain picture's colour (a key taken from
  // an inverted picture is stored inverted back), so it is keyed out before
  // the inversion, whatever the mask's source.
  if (maskApplied_) source_->MakeTransparent(TranslateSysColor(maskInUse_));
  if (inversedImage()) source_->MakeImageInverse();
}

void aicAlphaImage::ProcessNewImage() {
  reapplyMirror();
  // A new picture with its own alpha cancels the mask and announces it. Otherwise corner sources
  // re-read the key from the new picture's corner, before inversion, so the key is the plain
  // colour.
  if (maskApplied_) {
    if (source_->Alpha()) {
      maskApplied_ = false;
      maskUsed_ = 0;
      notify("MaskUsed");
    } else {
      if (maskUsed_ >= 2) maskInUse_ = cornerColor(maskUsed_);
      source_->MakeTransparent(TranslateSysColor(maskInUse_));
    }
  }
  if (inversedImage()) source_->MakeImageInverse();
  RefreshLayout();
}

void aicAlphaImage::storeOriginalAsBitmap() {
  // This runs only for loads that bring no file bytes (std picture, clipboard, handle), which keep
  // a bitmap as their original form.
  if (!keepOriginalFormat()) return;
  std::vector<std::uint8_t> bmp;
  if (source_->SaveToStream(bmp)) source_->SetOriginalFormat(bmp);
}

bool aicAlphaImage::LoadImage_FromArray(std::vector<std::uint8_t> inStream, int desiredIconWidth,
                                        int desiredIconHeight, int desiredIconBitDepth) {
  // Sizes and depths of 0 or below take the control's pixel size and 32 bits. A failed load clears
  // the picture: empty at run time, the checkerboard at design time.
  if (desiredIconWidth <= 0) desiredIconWidth = pixelWidth();
  if (desiredIconHeight <= 0) desiredIconHeight = pixelHeight();
  if (desiredIconBitDepth <= 0) desiredIconBitDepth = 32;
  if (!imaging::LoadPicture_Stream(*source_, inStream, desiredIconWidth, desiredIconHeight, 0, 0,
                                   keepOriginalFormat() || !userMode_, desiredIconBitDepth)) {
    ClearImage();
    return false;
  }
  ProcessNewImage();
  return true;
}

bool aicAlphaImage::LoadImage_FromFile(const std::string& FileName, int desiredIconWidth, int desiredIconHeight,
                                       int desiredIconBitDepth) {
  if (desiredIconWidth <= 0) desiredIconWidth = pixelWidth();
  if (desiredIconHeight <= 0) desiredIconHeight = pixelHeight();
  if (desiredIconBitDepth <= 0) desiredIconBitDepth = 32;
  if (!imaging::LoadPicture_File(*source_, FileName, desiredIconWidth, desiredIconHeight,
                                 keepOriginalFormat() || !userMode_, desiredIconBitDepth)) {
    ClearImage();
    return false;
  }
  ProcessNewImage();
  return true;
}

bool aicAlphaImage::LoadImage_FromResource(const platform::ResourceModule& VBglobal,
                                           const std::variant<std::string, int>& ResSection, const std::string& ResID,
                                           int desiredIconWidth, int desiredIconHeight, int desiredIconBitDepth) {
  if (desiredIconWidth <= 0) desiredIconWidth = pixelWidth();
  if (desiredIconHeight <= 0) desiredIconHeight = pixelHeight();
  if (desiredIconBitDepth <= 0) desiredIconBitDepth = 32;
  if (!imaging::LoadPicture_Resource(*source_, ResID, ResSection, VBglobal, desiredIconWidth, desiredIconHeight, 0, 0,
                                     desiredIconBitDepth)) {
    ClearImage();
    return false;
  }
  ProcessNewImage();
  return true;
}

// Rebuilds the picture from the original bytes source_ kept, dropping all effects before
// ProcessNewImage applies them again.
bool aicAlphaImage::LoadImage_FromOrignalBytes(int desiredIconWidth, int desiredIconHeight, int desiredIconBitDepth) {
  if (desiredIconWidth <= 0) desiredIconWidth = pixelWidth();
  if (desiredIconHeight <= 0) desiredIconHeight = pixelHeight();
  if (desiredIconBitDepth <= 0) desiredIconBitDepth = 32;
  if (!imaging::LoadPicture_FromOrignalFormat(*source_, desiredIconWidth, desiredIconHeight, desiredIconBitDepth)) {
    ClearImage();
    return false;
  }
  ProcessNewImage();
  return true;
}

bool aicAlphaImage::LoadImage_FromStdPicture(const platform::Picture& stdPic) {
  if (!imaging::LoadPicture_StdPicture(*source_, stdPic)) {
    ClearImage();
    return false;
  }
  storeOriginalAsBitmap();
  ProcessNewImage();
  return true;
}

bool aicAlphaImage::LoadImage_FromClipboard() {
  if (!imaging::LoadPicture_ClipBoard(*source_)) {
    ClearImage();
    return false;
  }
  storeOriginalAsBitmap();
  ProcessNewImage();
  return true;
}

bool aicAlphaImage::LoadImage_FromHandle(platform::GdiHandle Handle) {
  if (!imaging::LoadPicture_ByHandle(*source_, Handle)) {
    ClearImage();
    return false;
  }
  storeOriginalAsBitmap();
  ProcessNewImage();
  return true;
}

bool aicAlphaImage::GetOriginalBytes(std::vector<std::uint8_t>& bytes) const {
  bytes.clear();
  if (isPlaceholder(source_->ImageType())) return false;
  // An empty original counts as none.
  return source_->GetOrginalFormat(bytes) && !bytes.empty();
}

bool aicAlphaImage::LoadDesignImage(std::vector<std::uint8_t> bytes, int width, int height, int bitDepth) {
  if (width <= 0) width = pixelWidth();
  if (height <= 0) height = pixelHeight();
  if (bitDepth <= 0) bitDepth = 32;
  // Design loads always keep the original bytes.
  if (!imaging::LoadPicture_Stream(*source_, bytes, width, height, 0, 0, true, bitDepth)) {
    ClearImage();
    return false;
  }
  // The chosen picture is shown at its own size; the control grows to it.
  const std::uint32_t savedProps = props_;
  const int savedMethod = scaleMethod_;
  // Auto-size and method 3 hold only while ProcessNewImage lays out, so the control sizes to the
  // picture; the user's settings are then restored.
  props_ |= kPropAutoSize;
  scaleMethod_ = 3;
  ProcessNewImage();
  props_ = savedProps;
  scaleMethod_ = savedMethod;
  notify("ScaleMethod");
  return true;
}

bool aicAlphaImage::GetImageBytes(std::vector<std::uint8_t>& imgBytes, int& scanWidth, bool asArray2D,
                                  bool asBGRformat, bool asBottomUp, bool asPreMultiplied, bool asFileFormat) {
  const int type = source_->ImageType();
  if (type == imaging::imgNone || type == imaging::imgBlank || isPlaceholder(type) || !source_->hasImage()) {
    return false;
  }
  // Raw pixels come back with their row stride in scanWidth; the file-form route leaves scanWidth
  // untouched.
  if (!asFileFormat) {
    scanWidth = source_->scanWidth();
    return source_->GetDIBbits(imgBytes, asArray2D, asBGRformat, true, true, asBottomUp, 0, 0, 0, 0,
                               asPreMultiplied);
  }
  if (keepOriginalFormat() && source_->GetOrginalFormat(imgBytes) && !imgBytes.empty()) return true;
  if (source_->isGDIplusEnabled() || imaging::isZlibEnabled(*source_)) return source_->SaveToStream_PNG(imgBytes);
  return source_->SaveToStream(imgBytes);
}

bool aicAlphaImage::SetImageBytes(std::span<const std::uint8_t> imgBytes, bool isBGRformat, bool isBottomUp) {
  // Pixels can only replace an existing picture's bits, never create one.
  if (source_->ImageType() == imaging::imgNone || !source_->hasImage()) return false;
  if (!source_->SetDIBbits(imgBytes, isBGRformat, true, true, isBottomUp)) return false;
  refreshAfterPixelChange(true);
  return true;
}

void aicAlphaImage::ClearImage() {
  // At run time everything image-derived goes. At design time a checkerboard of the fixed size, or
  // else the control's size, and at least 1x1, stands in for the picture.
  if (userMode_) {
    cache_.reset();
    source_->DestroyDIB();
    shadow_.reset();
    hitRegion_.reset();
    scaledCx_ = scaledCy_ = 0;
    CreateHitTestRegion();
    repaintNow();
  } else {
    const int w = scaledCx_ > 0 ? scaledCx_ : pixelWidth();
    const int h = scaledCy_ > 0 ? scaledCy_ : pixelHeight();
    source_->DestroyDIB();
    if (source_->InitializeDIB(std::max(w, 1), std::max(h, 1))) source_->CreateCheckerBoard(12, 0xFFFFFF, 0xC0C0C0);
    RefreshLayout();
  }
}

void aicAlphaImage::Refresh() {
  // Re-reading the container's scale mode keeps mouse and drag coordinates in its current units.
  readContainerScaleMode();
  repaintNow();
}

void aicAlphaImage::OffsetShadow(int X, int Y) {
  // Sets the offsets without a notice; the shadow is drawn at them on the next paint.
  shadowX_ = X;
  shadowY_ = Y;
  if (shadowEnabled()) repaintNow();
}

void aicAlphaImage::OffsetImage(bool SetOffsets, int& X, int& Y, int& ShadowX, int& ShadowY) {
  // With SetOffsets false, the current offsets are only reported back through the references.
  if (!SetOffsets) {
    X = userOffset_.x;
    Y = userOffset_.y;
    ShadowX = shadowX_;
    ShadowY = shadowY_;
    return;
  }
  userOffset_ = {X, Y};
  // A shadow offset of 0 leaves the current one, so 0 can't be set through this call.
  if (ShadowX != 0) shadowX_ = ShadowX;
  if (ShadowY != 0) shadowY_ = ShadowY;
  if (hitRegion_) {
    const gdi::Rect box = hitRegion_->boundingBox();
    // The hit area is moved so its top-left lands on X, Y: a box at left 5 with X 8 shifts by 3.
    hitRegion_->offset(X - box.left, Y - box.top);
  } else {
    hitRect_ = hitRect_.offset(X - hitRect_.left, Y - hitRect_.top);
  }
  repaintNow();
}

void aicAlphaImage::sizeTwips(int width, int height) {
  // Width and height arrive in twips and are converted to pixels for the widget.
  resize(core::pixelsFromTwips(width), core::pixelsFromTwips(height));
}

}  // namespace controls
