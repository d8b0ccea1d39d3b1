/*
 * Implements the slider. The value lives in mValue, stored mirrored for a vertical slider, and
 * PlaceThumb maps it linearly onto the groove by moving the SliderThumb child. A resize recomputes
 * the groove ends and the thumb size in twips and drops the surface. paintEvent rebuilds the
 * surface through UserControl_Paint whenever it is missing or its size no longer matches the
 * widget. A groove press and a left-button drag of the thumb both snap the thumb to whole pixels,
 * clamp it into the groove, turn its position back into a value with storePosition and emit
 * Changed. The thumb's release emits Released.
 */
#include "controls/slider/ctlEBSlider.h"

#include "core/Numbers.h"
#include "core/Twips.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Draw.h"
#include "platform/gdi/QtView.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace controls {
namespace {

// A float copy of twips per pixel, used to take one pixel off the control's size in
// UserControl_Resize.
constexpr float kTwips = static_cast<float>(core::kTwipsPerPixel);
constexpr core::OleColor kDefaultSliderColor = core::kButtonFace;

// Runs pending events, including queued paints and any host handlers connected to Changed, before
// returning.
void yield() { QCoreApplication::processEvents(); }

int pixels(double twips) { return static_cast<int>(core::roundHalfEven(twips / core::kTwipsPerPixel)); }

// p = (R(centre - SliderWidth / 2) \ 15) x 15: the thumb centred on the
// mouse, its position truncated to whole pixels (toward zero).
float pixelStep(double centre, std::int32_t sliderWidth) {
  // Example: a centre of 1000 with SliderWidth 315 gives 842.5, which rounds to 842; 842 divided
  // by 15 is 56, so the result is 840. A centre of 100 gives -57.5, which rounds to -58, then -3
  // steps, so -45, which clampPosition turns into 0.
  const double rounded = core::roundHalfEven(centre - sliderWidth / 2.0);
  const auto steps = core::intDiv(static_cast<std::int64_t>(rounded), core::kTwipsPerPixel);
  return static_cast<float>(steps.value_or(0) * core::kTwipsPerPixel);
}

// Keeps the thumb inside the groove.
float clampPosition(float p, float length, std::int32_t sliderWidth) {
  // With a length of 4440 and SliderWidth 315, a p of 4200 exceeds 4125 and becomes 4125.
  if (p < 0) return 0;
  if (p > length - static_cast<float>(sliderWidth))
    return static_cast<float>(core::roundHalfEven(length - static_cast<float>(sliderWidth)));
  return p;
}

}  // namespace

// The control starts at 296 by 24 pixels (4440 by 360 twips). The signals are connected first,
// then InitProperties sizes and places the thumb through setOrientation.
ctlEBSlider::ctlEBSlider(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ctlEBSlider"));
  resize(4440 / core::kTwipsPerPixel, 360 / core::kTwipsPerPixel);
  connect(&mThumb, &SliderThumb::MouseMove, this, &ctlEBSlider::picSlider_MouseMove);
  connect(&mThumb, &SliderThumb::MouseUp, this, &ctlEBSlider::picSlider_MouseUp);
  InitProperties();
}

ctlEBSlider::~ctlEBSlider() = default;

float ctlEBSlider::widthTwips() const { return static_cast<float>(width() * core::kTwipsPerPixel); }
float ctlEBSlider::heightTwips() const { return static_cast<float>(height() * core::kTwipsPerPixel); }
float ctlEBSlider::lengthTwips() const { return vertical() ? heightTwips() : widthTwips(); }

// A vertical slider stores the value mirrored, so a larger value sits higher: with Min 0 and Max
// 100, a stored 30 reads as 70. The sum is taken in 64 bits before it is narrowed.
std::int32_t ctlEBSlider::Value() const {
  if (!vertical()) return mValue;
  return static_cast<std::int32_t>(static_cast<std::int64_t>(mMax) + mMin - mValue);
}

void ctlEBSlider::PlaceThumb() {
  // When Max equals Min the division below would be by zero, so the thumb stays where it is.
  if (mMax == mMin) return;
  // p = (stored - Min) * (length - SliderWidth) / (Max - Min). With 4440 twips, SliderWidth 315,
  // range 0 to 100 and stored 50, p = 50 * 4125 / 100 = 2062.5 twips, which is shown at pixel 138.
  const float p = static_cast<float>(mValue - static_cast<float>(mMin)) * (lengthTwips() - static_cast<float>(mSliderWidth)) /
                  static_cast<float>(static_cast<std::int64_t>(mMax) - mMin);
  if (vertical())
    mThumb.setTopTwips(p);
  else
    mThumb.setLeftTwips(p);
  yield();
}

void ctlEBSlider::setValue(std::int32_t v) {
  yield();
  // Input outside the range is clamped before the mirroring, so 150 with Max 100 becomes 100.
  // Changed is emitted even when the value is unchanged.
  if (v <= mMin)
    v = mMin;
  else if (v >= mMax)
    v = mMax;
  yield();
  // For a vertical slider the input is stored mirrored: with Min 0 and Max 100, a v of 70 stores
  // 30.
  mValue = vertical() ? static_cast<std::int32_t>(static_cast<std::int64_t>(mMax) + mMin - v) : v;
  PlaceThumb();
  yield();
  emit PropertyChanged(QStringLiteral("Value"));
  emit Changed();
}

void ctlEBSlider::setMin(std::int32_t v) {
  // A Min above Max is ignored, while a Min equal to Max is accepted. The clamp below compares
  // against the stored value, which for a vertical slider is the mirrored one.
  if (mMax < v) return;
  mMin = v;
  if (mValue < v) {
    mValue = v;
    emit PropertyChanged(QStringLiteral("Value"));
  }
  PlaceThumb();
  emit PropertyChanged(QStringLiteral("Min"));
}

void ctlEBSlider::setMax(std::int32_t v) {
  // Max must be strictly greater than Min, so setMax never makes the range empty, though setMin
  // can.
  if (mMin >= v) return;
  mMax = v;
  if (v < mValue) {
    mValue = v;
    emit PropertyChanged(QStringLiteral("Value"));
  }
  PlaceThumb();
  emit PropertyChanged(QStringLiteral("Max"));
}

void ctlEBSlider::setSliderWidth(std::int32_t v) {
  // The thumb must be shorter than the control along the groove, in twips; otherwise nothing
  // changes and nothing is emitted.
  const bool fits = (mOrientation == 0 && widthTwips() > static_cast<float>(v)) ||
                    (mOrientation == 1 && heightTwips() > static_cast<float>(v));
  if (!fits) return;
  mSliderWidth = v;
  // Across the groove the thumb takes the full control width or height, not the size minus one
  // pixel that UserControl_Resize gives it.
  if (vertical()) {
    mThumb.setHeightTwips(static_cast<float>(v));
    mThumb.setWidthTwips(widthTwips());
  } else {
    mThumb.setWidthTwips(static_cast<float>(v));
    mThumb.setHeightTwips(heightTwips());
  }
  // Rebuilds the thumb's surface at once instead of waiting for its paint event.
  mThumb.paintThumb();
  PlaceThumb();
  emit PropertyChanged(QStringLiteral("SliderWidth"));
}

core::OleColor ctlEBSlider::SliderColor() const { return mThumb.backColor(); }

void ctlEBSlider::setSliderColor(core::OleColor color) {
  mThumb.setBackColor(color);
  mThumb.paintThumb();
  emit PropertyChanged(QStringLiteral("SliderColor"));
}

void ctlEBSlider::setOrientation(std::int32_t v) {
  // The value is stored without any check, and any non-zero value counts as vertical. Re-applying
  // the current SliderWidth resizes the thumb for the new direction, then UserControl_Resize lays
  // out the groove and places the thumb.
  mOrientation = v;
  setSliderWidth(mSliderWidth);
  mThumb.paintThumb();
  UserControl_Resize();
}

void ctlEBSlider::setBorderStyle(std::int32_t v) {
  // Passed as DrawEdge's edge flags in UserControl_Paint.
  mBorderStyle = v;
  UserControl_Paint();
}

// Sets the fields directly, with no PropertyChanged emitted; setOrientation then does the layout.
void ctlEBSlider::InitProperties() {
  mMin = 0;
  mMax = 100;
  mValue = 50;
  mSliderWidth = 315;
  mThumb.setBackColor(kDefaultSliderColor);
  setOrientation(0);
  setBorderStyle(0);
  PlaceThumb();
}

// Fields are read raw, bypassing the setMin and setMax checks. Orientation is applied last, so its
// layout uses the SliderWidth just read.
void ctlEBSlider::ReadProperties(const platform::PropertyBag& PropBag) {
  mMin = PropBag.readInt(QStringLiteral("Min"), 0);
  mMax = PropBag.readInt(QStringLiteral("Max"), 100);
  mValue = PropBag.readInt(QStringLiteral("Value"), 50);
  mSliderWidth = PropBag.readInt(QStringLiteral("SliderWidth"), 315);
  mThumb.setBackColor(PropBag.readColor(QStringLiteral("SliderColor"), kDefaultSliderColor));
  setBorderStyle(PropBag.readInt(QStringLiteral("BorderStyle"), 0));
  setOrientation(PropBag.readInt(QStringLiteral("Orientation"), 0));
  PlaceThumb();
}

void ctlEBSlider::WriteProperties(platform::PropertyBag& PropBag) const {
  PropBag.writeInt(QStringLiteral("Min"), mMin, 0);
  PropBag.writeInt(QStringLiteral("Max"), mMax, 100);
  // This writes the stored, possibly mirrored, value, which ReadProperties reads back unchanged.
  // The third argument of each write is that property's default.
  PropBag.writeInt(QStringLiteral("Value"), mValue, 50);
  PropBag.writeInt(QStringLiteral("SliderWidth"), mSliderWidth, 315);
  PropBag.writeColor(QStringLiteral("SliderColor"), mThumb.backColor(), kDefaultSliderColor);
  PropBag.writeInt(QStringLiteral("BorderStyle"), mBorderStyle, 0);
  PropBag.writeInt(QStringLiteral("Orientation"), mOrientation, 0);
}

void ctlEBSlider::resizeEvent(QResizeEvent*) { UserControl_Resize(); }

void ctlEBSlider::UserControl_Resize() {
  yield();
  // Dropping the surface makes paintEvent rebuild it at the new size.
  mSurface.reset();  // cleared; the next paint draws the frame again
  update();
  // Both sizes leave out one pixel: a 4440 by 360 twip control gives w 4425 and h 345, so a
  // horizontal groove runs from x 15 to 4410 at y 172.5.
  const double w = core::roundHalfEven(widthTwips() - kTwips);
  const double h = core::roundHalfEven(heightTwips() - kTwips);
  if (!vertical()) {
    mGrooveFrom = QPointF(15, h / 2);
    mGrooveTo = QPointF(w - 15, h / 2);
    mThumb.setTopTwips(0);
    mThumb.setHeightTwips(static_cast<float>(h));
    mThumb.setWidthTwips(static_cast<float>(mSliderWidth));
  } else {
    mGrooveFrom = QPointF(w / 2, 15);
    mGrooveTo = QPointF(w / 2, h - 15);
    mThumb.setLeftTwips(0);
    mThumb.setWidthTwips(static_cast<float>(w));
    mThumb.setHeightTwips(static_cast<float>(mSliderWidth));
  }
  yield();
  PlaceThumb();
  yield();
}

void ctlEBSlider::UserControl_Paint() {
  // The surface is not persistent: the groove and the frame are drawn anew
  // on every paint request.
  const int w = std::max(1, pixels(widthTwips()));
  const int h = std::max(1, pixels(heightTwips()));
  // The surface is built at the widget's pixel size (at least 1x1), so paintEvent's size check
  // passes afterwards.
  mSurface = gdi::Surface::create(w, h, 32);
  if (mSurface) {
    gdi::DeviceContext dc(mSurface.get());
    gdi::fillRect(dc, mSurface->bounds(), gdi::createSolidBrush(core::kButtonFace));
    // The groove: linGroove(0) in button shadow with linGroove(1) in 3D
    // highlight one pixel below (right of) it, drawn end point included.
    const gdi::Point from{pixels(mGrooveFrom.x()), pixels(mGrooveFrom.y())};
    // Continuing the example above: 15 twips is pixel 1, 4410 is pixel 294, and 172.5 is pixel 12,
    // since 11.5 rounds to even.
    const gdi::Point to{pixels(mGrooveTo.x()), pixels(mGrooveTo.y())};
    // step moves the second line one pixel across the groove; past extends each line one pixel
    // along it so the end pixel is drawn.
    const gdi::Point step = vertical() ? gdi::Point{1, 0} : gdi::Point{0, 1};
    const gdi::Point past = vertical() ? gdi::Point{0, 1} : gdi::Point{1, 0};
    gdi::drawLine(dc, from, {to.x + past.x, to.y + past.y}, core::kButtonShadow);
    gdi::drawLine(dc, {from.x + step.x, from.y + step.y}, {to.x + past.x + step.x, to.y + past.y + step.y},
                  core::k3DHighlight);
    gdi::Rect frame{0, 0, w, h};
    gdi::drawEdge(dc, frame, static_cast<unsigned>(mBorderStyle), gdi::BF_RECT);
  }
  update();
  yield();
}

void ctlEBSlider::paintEvent(QPaintEvent*) {
  // Rebuild when the surface is missing or the widget was resized without the surface being
  // dropped.
  if (!mSurface || mSurface->width() != std::max(1, width()) || mSurface->height() != std::max(1, height()))
    UserControl_Paint();
  if (!mSurface) return;
  QPainter painter(this);
  painter.drawImage(0, 0, gdi::toQImage(*mSurface));
}

void ctlEBSlider::mousePressEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  UserControl_MouseDown(buttonOf(event->button()), shiftState(event->modifiers()),
                        static_cast<float>(at.x() * core::kTwipsPerPixel),
                        static_cast<float>(at.y() * core::kTwipsPerPixel));
}

void ctlEBSlider::storePosition(float p, float travel) {
  // The range is taken in 64 bits so Max - Min cannot overflow, and k is twips of travel per value
  // unit. With a travel of 4125 and range 0 to 100, k is 41.25, so a p of 840 gives 20.36, stored
  // as 20.
  const std::int64_t range = static_cast<std::int64_t>(mMax) - mMin;
  if (range == 0) return;
  const float k = travel / static_cast<float>(range);
  // k is 0 when the thumb fills the groove; a zero or non-finite k leaves the value as it was.
  if (k == 0 || !std::isfinite(k)) return;
  const auto value = core::toLong(core::roundHalfEven(static_cast<double>(p / k + static_cast<float>(mMin))));
  core::assignIfConverted(mValue, value);
}

// A click on the groove (any button) centres the thumb on the mouse. It does
// not start a drag: only the thumb drags, and only the thumb says Released.
void ctlEBSlider::UserControl_MouseDown(int /*Button*/, int /*Shift*/, float X, float Y) {
  yield();
  const float length = lengthTwips();
  // The thumb is centred on the press along the groove's axis: an X of 1000 places it at 840.
  float p = pixelStep(vertical() ? Y : X, mSliderWidth);
  p = clampPosition(p, length, mSliderWidth);
  if (vertical())
    mThumb.setTopTwips(p);
  else
    mThumb.setLeftTwips(p);
  yield();
  // The horizontal case measures the thumb as it is; the vertical one uses
  // SliderWidth.
  const float thumbLength = vertical() ? static_cast<float>(mSliderWidth) : mThumb.widthTwips();
  storePosition(p, length - thumbLength);
  yield();
  // Changed is emitted even when storePosition left the value as it was.
  emit Changed();
  yield();
}

void ctlEBSlider::picSlider_MouseMove(int Button, int /*Shift*/, float X, float Y) {
  yield();
  // Only a move with exactly the left button held drags; left plus right gives 3 and is ignored.
  if (Button == 1) {
    const float length = lengthTwips();
    // The mouse position is relative to the thumb, so adding the thumb's own left or top gives
    // control twips, and the thumb is then centred on that point.
    const float start = vertical() ? mThumb.topTwips() + Y : mThumb.leftTwips() + X;
    float p = pixelStep(start, mSliderWidth);
    p = clampPosition(p, length, mSliderWidth);
    if (vertical())
      mThumb.setTopTwips(p);
    else
      mThumb.setLeftTwips(p);
    yield();
    // Here the travel subtracts SliderWidth in both orientations.
    storePosition(p, length - static_cast<float>(mSliderWidth));
    yield();
    emit Changed();
  }
  yield();
}

void ctlEBSlider::picSlider_MouseUp(int /*Button*/, int /*Shift*/, float /*X*/, float /*Y*/) {
  // Emitted for a release of any button.
  emit Released();
  yield();
}

}  // namespace controls
