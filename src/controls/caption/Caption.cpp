#include "controls/caption/Caption.h"

#include "controls/caption/CaptionPictureBytes.h"
#include "core/Numbers.h"
#include "core/Twips.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace controls {
namespace {

// The size a new control takes, in twips; resizeTwips converts it to pixels.
constexpr double kNewControlWidthTwips = 1980;
constexpr double kNewControlHeightTwips = 1335;
constexpr core::OleColor kDefaultInColor = 0xFFFFFF;
constexpr core::OleColor kDefaultGradientStart = 0xFFFFFF;
constexpr core::OleColor kDefaultGradientEnds = 0x404040;

// Maps one button to 1, 2 or 4, and any other button to 0; press and release report just the
// button that changed.
short vbButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
  }
}

// Move events report every held button as a mask, so left plus right gives 3.
short vbButtonsOf(Qt::MouseButtons buttons) {
  short mask = 0;
  if (buttons & Qt::LeftButton) mask |= 1;
  if (buttons & Qt::RightButton) mask |= 2;
  if (buttons & Qt::MiddleButton) mask |= 4;
  return mask;
}

// Shift is 1, Ctrl 2 and Alt 4, so Shift with Alt gives 5.
short vbShiftOf(Qt::KeyboardModifiers modifiers) {
  short mask = 0;
  if (modifiers & Qt::ShiftModifier) mask |= 1;
  if (modifiers & Qt::ControlModifier) mask |= 2;
  if (modifiers & Qt::AltModifier) mask |= 4;
  return mask;
}

// The pointer shapes by their design numbers; 99 is the custom mouse icon.
Qt::CursorShape cursorShapeOf(int pointer) {
  // Values not listed, including 0, 1, 4 and 99, give the arrow. applyCursor handles 0 and a
  // usable 99 before it gets here.
  switch (pointer) {
    case 2: return Qt::CrossCursor;
    case 3: return Qt::IBeamCursor;
    case 5: return Qt::SizeAllCursor;
    case 6: return Qt::SizeBDiagCursor;
    case 7: return Qt::SizeVerCursor;
    case 8: return Qt::SizeFDiagCursor;
    case 9: return Qt::SizeHorCursor;
    case 10: return Qt::UpArrowCursor;
    case 11: return Qt::WaitCursor;
    case 12: return Qt::ForbiddenCursor;
    case 13: return Qt::BusyCursor;
    case 14: return Qt::WhatsThisCursor;
    case 15: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

}  // namespace

QFont qFontOf(const platform::FontDesc& desc) {
  QFont font(desc.name);
  // A zero or negative size falls back to 8.25 points.
  font.setPointSizeF(desc.size > 0 ? desc.size : 8.25);
  font.setBold(desc.bold);
  font.setItalic(desc.italic);
  font.setUnderline(desc.underline);
  font.setStrikeOut(desc.strikethrough);
  return font;
}

void CaptionIconImage::setPicture(platform::Picture next) {
  picture = std::move(next);
  // A stretched picture keeps the stored width and height. An unstretched one takes its natural
  // size in twips, and a null picture leaves the size unchanged.
  if (picture && !stretch) {
    width = core::twipsFromPixels(picture->widthPixels());
    height = core::twipsFromPixels(picture->heightPixels());
  }
}

Caption::Caption(QWidget* parent) : QWidget(parent) {
  // Mouse tracking delivers move events with no button held. The opaque-paint attribute stops Qt
  // from erasing the widget before paintEvent draws the surface image.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  surface_.setForeColor(inColor_);
  resizeTwips(kNewControlWidthTwips, kNewControlHeightTwips);
  assignSurfaceFont(surfaceFontDesc_);
}

// Runs pending application events, so other handlers may run between the steps of the setters that
// call this.
void Caption::yield() { QCoreApplication::processEvents(); }

void Caption::setAmbient(const QString& displayName, const platform::FontDesc& font) {
  ambientName_ = displayName;
  ambientFont_ = font;
}

void Caption::resizeTwips(double width, double height) {
  const int w = CaptionSurface::pixelsOf(width);
  const int h = CaptionSurface::pixelsOf(height);
  // Nothing is resized when either converted size is negative.
  if (w < 0 || h < 0) return;  // the host refuses negative sizes
  resize(w, h);
  syncSurfaceSize();
}

void Caption::syncSurfaceSize() { surface_.resize(width(), height()); }

// --- persistence ------------------------------------------------------------

void Caption::InitProperties() {
  drawnCurrent_ = false;  // every drawn value below changes without a redraw
  // The caption starts as the host's display name. The allowance of 30 matches outlined being on.
  caption_ = ambientName_;
  autoSize_ = false;
  assignSurfaceFont(ambientFont_);
  ownFont_ = surfaceFontDesc_;
  inColor_ = kDefaultInColor;
  outColor_ = 0;
  captionTransparent_ = false;
  outlined_ = true;
  displayVertikal_ = false;
  displayType_ = 0;
  transparent_ = true;
  gradientStart_ = kDefaultGradientStart;
  gradientEnds_ = kDefaultGradientEnds;
  gradientChangeColor_ = false;
  gradientTyp_ = 0;
  aligmend_ = 0;
  shadowed_ = true;
  iconIm_.width = 0;
  allowance_ = 30;
  surface_.setForeColor(inColor_);
}

void Caption::ReadProperties(const platform::PropertyBag& bag) {
  // The allowance is cleared and set back to 30 only when the stored outline flag is on. stretch
  // is cleared before setPicture so the loaded picture sets the icon size.
  allowance_ = 0;
  iconIm_.width = 0;
  iconIm_.stretch = false;
  caption_ = bag.readText("Caption", QStringLiteral("0"));
  borders_ = bag.readInt("Borders", 0);
  transparent_ = bag.readBool("Transparent", true);
  autoSize_ = bag.readBool("AutoSize", false);
  assignSurfaceFont(bag.readFont("Font", ambientFont_));
  ownFont_ = surfaceFontDesc_;
  surface_.setBackColor(bag.readColor("BackColor", core::kButtonFace));
  inColor_ = bag.readColor("CaptionINColor", kDefaultInColor);
  outColor_ = bag.readColor("CaptionOUTColor", 0);
  captionTransparent_ = bag.readBool("CaptionTransparent", false);
  outlined_ = bag.readBool("CaptionOutlined", true);
  displayVertikal_ = bag.readBool("DisplayVertikal", false);
  displayType_ = bag.readInt("DisplayType", 0);
  surface_.setForeColor(inColor_);
  if (outlined_) allowance_ = 30;
  // The mouse icon is loaded before the pointer number, and applyCursor runs after both, so a
  // stored 99 finds its icon.
  setMouseIcon(pictureFromBytes(bag.readBytes("MouseIcon")));
  mousePointer_ = static_cast<std::int16_t>(bag.readInt("MousePointer", 0));
  applyCursor();
  gradientStart_ = bag.readColor("CaptionGradientStart", kDefaultGradientStart);
  gradientEnds_ = bag.readColor("CaptionGradientEnds", kDefaultGradientEnds);
  gradientChangeColor_ = bag.readBool("CaptionGradientchangeColor", false);
  gradientTyp_ = bag.readInt("CaptionGradientTyp", 0);
  QWidget::setEnabled(bag.readBool("Enabled", true));
  aligmend_ = bag.readInt("CaptionAligmend", 0);
  shadowed_ = bag.readBool("CaptionShadowed", true);
  iconIm_.setPicture(pictureFromBytes(bag.readBytes("CaptionPicture")));
  iconIm_.mouseIcon = mouseIcon_;
  iconIm_.mousePointer = mousePointer_;
  // Sizing and drawing come last, after every value that affects them has been read.
  AdjustSize();
  Redraw();
}

void Caption::WriteProperties(platform::PropertyBag& bag) const {
  // Each write passes the same key and default that ReadProperties uses, so a saved control reads
  // back with the same values.
  bag.writeText("Caption", caption_, QStringLiteral("0"));
  bag.writeInt("Borders", borders_, 0);
  bag.writeBool("Transparent", transparent_, true);
  bag.writeBool("AutoSize", autoSize_, false);
  bag.writeFont("Font", surfaceFontDesc_, ambientFont_);
  bag.writeColor("BackColor", surface_.backColor(), core::kButtonFace);
  bag.writeColor("CaptionINColor", inColor_, kDefaultInColor);
  bag.writeColor("CaptionOUTColor", outColor_, 0);
  bag.writeBool("CaptionTransparent", captionTransparent_, false);
  bag.writeBool("CaptionOutlined", outlined_, true);
  bag.writeBool("DisplayVertikal", displayVertikal_, false);
  bag.writeInt("DisplayType", displayType_, 0);
  bag.writeBytes("MouseIcon", bytesFromPicture(mouseIcon_));
  bag.writeInt("MousePointer", mousePointer_, 0);
  bag.writeColor("CaptionGradientStart", gradientStart_, kDefaultGradientStart);
  bag.writeColor("CaptionGradientEnds", gradientEnds_, kDefaultGradientEnds);
  bag.writeBool("CaptionGradientchangeColor", gradientChangeColor_, false);
  bag.writeInt("CaptionGradientTyp", gradientTyp_, 0);
  bag.writeBool("Enabled", isEnabled(), true);
  bag.writeInt("CaptionAligmend", aligmend_, 0);
  bag.writeBool("CaptionShadowed", shadowed_, true);
  bag.writeBytes("CaptionPicture", bytesFromPicture(iconIm_.picture));
}

// --- properties -------------------------------------------------------------

void Caption::resizeHandling() {
  // Inside AdjustSize the redraw is left to whoever sized the control.
  if (sizing_) {
    drawnCurrent_ = false;
    return;
  }
  // Outside AdjustSize the control redraws at once, with pending events processed before and
  // after.
  yield();
  Redraw();
  yield();
}

bool Caption::drawingShows(const QString& text) const {
  // Counts as current only when the flag is set and both the drawn text and the drawn size match
  // the present ones.
  return drawnCurrent_ && drawnCaption_ == text && size() == drawnSize_;
}

void Caption::setCaption(const QString& text) {
  caption_ = text;
  notify("Caption");
  yield();
  AdjustSize();
  yield();
  // The same text again still notifies (the tray tooltip follows every
  // setting) and sizes, but redrawing it would give the same pixels and
  // renew the window's shape for nothing.
  if (!drawingShows(caption_)) Redraw();
  yield();
}

void Caption::setBorders(std::int32_t value) {
  borders_ = value;
  notify("Borders");
  // Borders are drawn before AdjustSize, so the sizing sees the new border setting.
  DrawBorders();
  AdjustSize();
  resizeHandling();
}

void Caption::setTransparent(bool value) {
  transparent_ = value;
  notify("Transparent");
  resizeHandling();
}

void Caption::setAutoSize(bool value) {
  autoSize_ = value;
  notify("AutoSize");
  AdjustSize();
  Redraw();
}

void Caption::assignSurfaceFont(const platform::FontDesc& font) {
  surfaceFontDesc_ = font;
  surface_.setFont(qFontOf(font));
}

void Caption::setFontDesc(const platform::FontDesc& font) {
  assignSurfaceFont(font);
  // The new font also becomes the object the attribute properties work on;
  // otherwise a later FontBold would bring the previous face back.
  ownFont_ = font;
  notify("Font");
  AdjustSize();
  Redraw();
}

const platform::FontDesc& Caption::ownFont() const {
  // Without a separate font object the attribute getters read the surface font.
  return ownFont_ ? *ownFont_ : surfaceFontDesc_;
}

platform::FontDesc& Caption::ownFontForChange() {
  // When no font object exists, a default-constructed description is created; the attribute
  // setters change that, not the surface font.
  if (!ownFont_) ownFont_ = platform::FontDesc{};
  return *ownFont_;
}

void Caption::ownFontChanged() {
  assignSurfaceFont(*ownFont_);
  AdjustSize();
  Redraw();
  yield();
}

void Caption::setFontBold(bool value) {
  auto& f = ownFontForChange();
  f.bold = value;
  // Weight follows the bold flag: 700 for bold, 400 otherwise.
  f.weight = value ? 700 : 400;
  ownFontChanged();
}

void Caption::setFontItalic(bool value) {
  ownFontForChange().italic = value;
  ownFontChanged();
}

void Caption::setFontStrikethru(bool value) {
  ownFontForChange().strikethrough = value;
  ownFontChanged();
}

void Caption::setFontUnderline(bool value) {
  ownFontForChange().underline = value;
  ownFontChanged();
}

void Caption::setFontName(const QString& value) {
  ownFontForChange().name = value;
  ownFontChanged();
}

std::int32_t Caption::fontSize() const {
  // Rounds half to even, so 8.5 gives 8, 9.5 gives 10 and 8.25 gives 8.
  return static_cast<std::int32_t>(core::roundHalfEven(ownFont().size));
}

void Caption::setFontSize(std::int32_t points) {
  ownFontForChange().size = points;
  ownFontChanged();
}

void Caption::setCaptionINColor(core::OleColor color) {
  inColor_ = color;
  notify("CaptionINColor");
  surface_.setForeColor(color);
  Redraw();
}

void Caption::setCaptionOUTColor(core::OleColor color) {
  outColor_ = color;
  notify("CaptionOUTColor");
  Redraw();
}

void Caption::setCaptionTransparent(bool value) {
  captionTransparent_ = value;
  notify("CaptionTransparent");
  Redraw();
}

void Caption::setCaptionOutlined(bool value) {
  outlined_ = value;
  notify("CaptionOutlined");
  allowance_ = 0;
  // Outlined text needs the extra 30 in measurements. Only switching it on resizes; switching it
  // off just drops the allowance and redraws.
  if (value) {
    allowance_ = 30;
    AdjustSize();
  }
  Redraw();
}

void Caption::setBackColor(core::OleColor color) {
  surface_.setBackColor(color);
  notify("BackColor");
  Redraw();
}

void Caption::setDisplayVertikal(bool value) {
  displayVertikal_ = value;
  notify("DisplayVertikal");
  verticalHeight_ = verticalWidest_ = 0;
  // Keeps the type in step with the direction: turning vertical on maps type 0 to 2 and 1 to 3,
  // and turning it off maps 2 to 0 and 3 to 1. The nested setDisplayType call finds the pair
  // already consistent and does not call back.
  if (value && (displayType_ == 0 || displayType_ == 1)) {
    setDisplayType(displayType_ == 0 ? 2 : 3);
  } else if (!value && (displayType_ == 2 || displayType_ == 3)) {
    setDisplayType(displayType_ == 2 ? 0 : 1);
  }
  AdjustSize();
  Redraw();
}

void Caption::setDisplayType(std::int32_t value) {
  displayType_ = value;
  notify("DisplayType");
  // The reverse rule: types 0 and 1 need horizontal, 2 and 3 need vertical. The flag is assigned
  // before the nested call, so that call stops there.
  if (displayVertikal_ && (value == 0 || value == 1)) {
    setDisplayVertikal(false);
    verticalHeight_ = verticalWidest_ = 0;
  } else if (!displayVertikal_ && (value == 2 || value == 3)) {
    setDisplayVertikal(true);
    verticalHeight_ = verticalWidest_ = 0;
  }
  AdjustSize();
  Redraw();
}

void Caption::applyCursor() {
  // The custom pointer 99 is used only with an icon whose image is not null, and it keeps the
  // icon's hot spot. Otherwise 99 falls to cursorShapeOf and gives the arrow. 0 unsets the cursor
  // so the parent's cursor shows.
  if (mousePointer_ == 99 && mouseIcon_ && !mouseIcon_->image().isNull()) {
    setCursor(QCursor(QPixmap::fromImage(mouseIcon_->image()), mouseIcon_->hotSpot().x(),
                      mouseIcon_->hotSpot().y()));
  } else if (mousePointer_ == 0) {
    unsetCursor();
  } else {
    setCursor(cursorShapeOf(mousePointer_));
  }
}

void Caption::setMouseIcon(const platform::Picture& icon) {
  mouseIcon_ = icon;
  notify("MouseIcon");
  applyCursor();
  iconIm_.mouseIcon = mouseIcon_;
}

void Caption::setMousePointer(std::int32_t value) {
  // The surface keeps the pointer as a 16-bit number; a value that does not
  // fit is refused and the pointer stays as it was.
  if (const auto pointer = core::toInteger(static_cast<double>(value))) mousePointer_ = *pointer;
  notify("MousePointer");
  applyCursor();
  iconIm_.mousePointer = mousePointer_;
}

void Caption::setCaptionGradientStart(core::OleColor color) {
  gradientStart_ = color;
  notify("CaptionGradientStart");
  Redraw();
}

void Caption::setCaptionGradientEnds(core::OleColor color) {
  gradientEnds_ = color;
  notify("CaptionGradientEnds");
  Redraw();
}

void Caption::setCaptionGradientchangeColor(bool value) {
  gradientChangeColor_ = value;
  notify("CaptionGradientchangeColor");
  Redraw();
}

void Caption::setCaptionGradientTyp(std::int32_t value) {
  gradientTyp_ = value;
  notify("CaptionGradientTyp");
  Redraw();
}

void Caption::setEnabledFlag(bool value) {
  QWidget::setEnabled(value);
  notify("Enabled");
  Redraw();
}

void Caption::setCaptionAligmend(std::int32_t value) {
  aligmend_ = value;
  notify("CaptionAligmend");
  Redraw();
}

void Caption::setCaptionShadowed(bool value) {
  shadowed_ = value;
  notify("CaptionShadowed");
  Redraw();
}

void Caption::setCaptionPicture(const platform::Picture& picture) {
  iconIm_.setPicture(picture);
  notify("CaptionPicture");
  AdjustSize();
  Redraw();
}

// --- methods ----------------------------------------------------------------

float Caption::TextWidth(const QString& text) {
  // The outline allowance is added to the measured text, and then pending events are processed
  // before returning.
  const double width = TW(text) + allowance_;
  yield();
  return static_cast<float>(width);
}

float Caption::TextHeight(const QString& text) {
  const double height = TH(text) + allowance_;
  yield();
  return static_cast<float>(height);
}

void Caption::Refresh() {
  yield();
  // Redraw rebuilds the surface, and repaint then paints it at once instead of waiting for a
  // queued update.
  Redraw();
  yield();
  repaint();
  yield();
}

// --- host events ------------------------------------------------------------

void Caption::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QImage picture = surface_.image();
  // The surface image is drawn at the origin; a null image draws nothing.
  if (!picture.isNull()) painter.drawImage(0, 0, picture);
}

void Caption::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // System colours the drawing translates may follow the palette.
  const QEvent::Type type = event->type();
  // Enabling or disabling also marks the drawing stale, as do palette and style changes.
  if (type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange || type == QEvent::EnabledChange ||
      type == QEvent::StyleChange)
    drawnCurrent_ = false;
}

void Caption::resizeEvent(QResizeEvent*) {
  // The surface takes the new pixel size before resizeHandling, so any redraw uses it.
  syncSurfaceSize();
  resizeHandling();
}

void Caption::mousePressEvent(QMouseEvent* event) {
  short button = vbButtonOf(event->button());
  short shift = vbShiftOf(event->modifiers());
  // Positions are converted from pixels to twips with kTwipsPerPixel.
  float x = static_cast<float>(event->position().x() * core::kTwipsPerPixel);
  float y = static_cast<float>(event->position().y() * core::kTwipsPerPixel);
  emit MouseDown(button, shift, x, y);
}

void Caption::mouseMoveEvent(QMouseEvent* event) {
  short button = vbButtonsOf(event->buttons());
  short shift = vbShiftOf(event->modifiers());
  float x = static_cast<float>(event->position().x() * core::kTwipsPerPixel);
  float y = static_cast<float>(event->position().y() * core::kTwipsPerPixel);
  emit MouseMove(button, shift, x, y);
}

void Caption::mouseReleaseEvent(QMouseEvent* event) {
  short button = vbButtonOf(event->button());
  short shift = vbShiftOf(event->modifiers());
  float x = static_cast<float>(event->position().x() * core::kTwipsPerPixel);
  float y = static_cast<float>(event->position().y() * core::kTwipsPerPixel);
  emit MouseUp(button, shift, x, y);
  // Click follows MouseUp only for a left-button release inside the control.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Click();
}

void Caption::mouseDoubleClickEvent(QMouseEvent* event) {
  // This override does not call the base handler, so the second press of a double-click emits
  // DblClick for the left button and no MouseDown.
  if (event->button() == Qt::LeftButton) emit DblClick();
}

}  // namespace controls
