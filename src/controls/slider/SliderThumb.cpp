/*
 * Implements the slider thumb widget. Each twips setter stores its value and calls applyGeometry,
 * which rounds the twips to pixels for the widget's geometry. Size and colour changes drop the
 * cached surface, so the next paintEvent rebuilds it through paintThumb. Mouse moves and releases
 * become the control's button and shift bit masks, with pixel positions scaled back to twips
 * before they are emitted. The free converters here are also used by the slider control for its
 * own presses.
 */
#include "controls/slider/SliderThumb.h"

#include "core/Numbers.h"
#include "core/Twips.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Draw.h"
#include "platform/gdi/QtView.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace controls {
namespace {

int pixels(float twips) { return static_cast<int>(core::roundHalfEven(twips / core::kTwipsPerPixel)); }

}  // namespace

// Left, right and middle become bits 1, 2 and 4, so left plus right held together gives 3.
int buttonState(Qt::MouseButtons buttons) {
  int state = 0;
  if (buttons & Qt::LeftButton) state |= 1;
  if (buttons & Qt::RightButton) state |= 2;
  if (buttons & Qt::MiddleButton) state |= 4;
  return state;
}

// A single button converts to the MouseButtons flags type, so it goes through the same mapping and
// yields exactly one bit.
int buttonOf(Qt::MouseButton button) { return buttonState(button); }

int shiftState(Qt::KeyboardModifiers modifiers) {
  int state = 0;
  if (modifiers & Qt::ShiftModifier) state |= 1;
  if (modifiers & Qt::ControlModifier) state |= 2;
  if (modifiers & Qt::AltModifier) state |= 4;
  return state;
}

SliderThumb::SliderThumb(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("picSlider"));
  applyGeometry();
}

void SliderThumb::setLeftTwips(float left) {
  left_ = left;
  applyGeometry();
}

void SliderThumb::setTopTwips(float top) {
  top_ = top;
  applyGeometry();
}

void SliderThumb::setWidthTwips(float width) {
  width_ = width;
  surface_.reset();  // a resized picture box loses its drawing
  applyGeometry();
}

void SliderThumb::setHeightTwips(float height) {
  height_ = height;
  surface_.reset();
  applyGeometry();
}

void SliderThumb::setBackColor(core::OleColor color) {
  backColor_ = color;
  surface_.reset();
  update();
}

void SliderThumb::applyGeometry() {
  // Negative sizes are clamped to 0 for setGeometry, while the position is passed through as it
  // is.
  setGeometry(pixels(left_), pixels(top_), std::max(0, pixels(width_)), std::max(0, pixels(height_)));
  update();
}

void SliderThumb::paintThumb() {
  // A thumb of zero pixels still gets a 1x1 surface, while the edge rectangle below uses the
  // unclamped pixel size.
  const int w = std::max(1, pixels(width_));
  const int h = std::max(1, pixels(height_));
  surface_ = gdi::Surface::create(w, h, 32);
  // When creation fails the surface stays null, and paintEvent tries again on its next call.
  if (!surface_) return;
  gdi::DeviceContext dc(surface_.get());
  gdi::fillRect(dc, surface_->bounds(), gdi::createSolidBrush(backColor_));
  gdi::Rect edge{0, 0, pixels(width_), pixels(height_)};
  gdi::drawEdge(dc, edge, gdi::BDR_RAISEDINNER, gdi::BF_RECT);
  update();
}

void SliderThumb::paintEvent(QPaintEvent*) {
  // Asked to paint: draw the thumb anew when its drawing was cleared.
  if (!surface_) paintThumb();
  if (!surface_) return;
  QPainter painter(this);
  painter.drawImage(0, 0, gdi::toQImage(*surface_));
}

// A press on the thumb belongs to the thumb (the host captures the mouse for
// it); it must not reach the control underneath as a groove click.
void SliderThumb::mousePressEvent(QMouseEvent* event) { event->accept(); }

void SliderThumb::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  // Positions are pixels relative to the thumb, multiplied by 15 for twips: a move at x 4 reports
  // X 60.
  emit MouseMove(buttonState(event->buttons()), shiftState(event->modifiers()),
                 static_cast<float>(at.x() * core::kTwipsPerPixel), static_cast<float>(at.y() * core::kTwipsPerPixel));
}

void SliderThumb::mouseReleaseEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  emit MouseUp(buttonOf(event->button()), shiftState(event->modifiers()),
               static_cast<float>(at.x() * core::kTwipsPerPixel), static_cast<float>(at.y() * core::kTwipsPerPixel));
}

}  // namespace controls
