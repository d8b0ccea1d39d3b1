/*
 * Keeps a 32-bit pixel surface the caption draws into, taking positions in twips and converting
 * them to pixels. Callers set a current position, fore colour and font, then print text, draw
 * lines or paint a picture. The contents survive resizing. The background colour fills every clear
 * and doubles as the key for the see-through mask.
 */
#include "controls/caption/CaptionSurface.h"

#include "core/Twips.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Draw.h"
#include "platform/gdi/QtView.h"
#include "platform/window/LayeredWindow.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace controls {
namespace {

QColor qColorOf(core::OleColor color) {
  const core::OleColor rgb = core::translateColor(color);
  return QColor(core::redOf(rgb), core::greenOf(rgb), core::blueOf(rgb));
}

// Fonts are measured against a 96 dpi device, the resolution twips are
// counted at, whatever the screen says.
QFontMetrics metricsOf(const QFont& font) {
  // Made once on first use and shared by every measurement and print, so text is laid out and
  // measured against the same device.
  static const QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
  return QFontMetrics(font, &device);
}

}  // namespace

CaptionSurface::CaptionSurface() {
  // Hard-edged glyphs: the see-through mask keys on the exact background
  // colour, and smoothed edges would leave a fringe of half-mixed pixels.
  font_.setStyleStrategy(QFont::NoAntialias);
}

int CaptionSurface::pixelsOf(double twips) {
  return static_cast<int>(std::lround(twips / core::kTwipsPerPixel));
}

double CaptionSurface::scaleWidth() const { return static_cast<double>(width_) * core::kTwipsPerPixel; }
double CaptionSurface::scaleHeight() const { return static_cast<double>(height_) * core::kTwipsPerPixel; }

void CaptionSurface::setFont(const QFont& font) {
  font_ = font;
  font_.setStyleStrategy(QFont::NoAntialias);
}

// An unchanged size returns early so repeated calls do not reallocate. The new surface is filled
// with the background colour, then the old image is copied in with Source mode so it overwrites
// rather than blends. Growing leaves background in the new strip, and shrinking crops. If creation
// fails, the surface and both dimensions become zero and every draw call turns into a no-op.
void CaptionSurface::resize(int widthPixels, int heightPixels) {
  if (widthPixels == width_ && heightPixels == height_) return;
  std::unique_ptr<gdi::Surface> next = gdi::Surface::create(widthPixels, heightPixels, 32);
  if (next) {
    gdi::DeviceContext dc(next.get());
    gdi::fillRect(dc, next->bounds(), gdi::createSolidBrush(back_));
    if (surface_) {
      gdi::SurfacePainter painter(*next);
      painter->setCompositionMode(QPainter::CompositionMode_Source);
      painter->drawImage(0, 0, gdi::toQImage(*surface_));
    }
  }
  surface_ = std::move(next);
  width_ = surface_ ? widthPixels : 0;
  height_ = surface_ ? heightPixels : 0;
}

// The print position resets to the origin even with no surface.
void CaptionSurface::clear() {
  currentX_ = currentY_ = 0;
  if (!surface_) return;
  gdi::DeviceContext dc(surface_.get());
  gdi::fillRect(dc, surface_->bounds(), gdi::createSolidBrush(back_));
}

void CaptionSurface::setCurrentPosition(double x, double y) {
  currentX_ = x;
  currentY_ = y;
}

// The current position is the text's top; adding the ascent gives the baseline drawText expects.
// Printing never advances the current position, so each call places its text explicitly.
void CaptionSurface::print(const QString& text) {
  if (!surface_ || text.isEmpty()) return;
  gdi::SurfacePainter painter(*surface_);
  painter->setFont(font_);
  painter->setPen(qColorOf(fore_));
  const QFontMetrics fm = metricsOf(font_);
  painter->drawText(QPoint(pixelsOf(currentX_), pixelsOf(currentY_) + fm.ascent()), text);
}

void CaptionSurface::line(double x1, double y1, double x2, double y2, core::OleColor color) {
  if (!surface_) return;
  gdi::DeviceContext dc(surface_.get());
  gdi::drawLine(dc, {pixelsOf(x1), pixelsOf(y1)}, {pixelsOf(x2), pixelsOf(y2)}, color);
}

void CaptionSurface::paintPicture(const platform::Picture& picture, double x, double y, double w, double h) {
  if (!surface_ || !picture || picture->image().isNull()) return;
  gdi::SurfacePainter painter(*surface_);
  painter->drawImage(QRect(pixelsOf(x), pixelsOf(y), pixelsOf(w), pixelsOf(h)), picture->image());
}

// The advance of the whole string, converted from pixels back to twips, so it matches what print
// lays out with the same font.
double CaptionSurface::textWidth(const QString& text) const {
  return static_cast<double>(metricsOf(font_).horizontalAdvance(text)) * core::kTwipsPerPixel;
}

double CaptionSurface::textHeight(const QString&) const {
  // A line's height, whatever the text (an empty text is still one line).
  return static_cast<double>(metricsOf(font_).height()) * core::kTwipsPerPixel;
}

QImage CaptionSurface::image() const { return surface_ ? gdi::toQImage(*surface_) : QImage(); }

// The region holds every pixel that differs from the translated background colour. With no surface
// it is empty, which applyMask turns into a mask that shows nothing.
QRegion CaptionSurface::regionWithoutBackColor() const {
  if (!surface_) return {};
  return platform::regionWithoutColor(image(), core::translateColor(back_));
}

}  // namespace controls
