// The Qt-backed corner of the drawing services: a surface seen as a QImage,
// so text, antialiased shapes and Qt's compositor can work on its pixels in
// place. Bottom-up surfaces are viewed as stored (upside down) together with
// the transform that turns picture coordinates into memory coordinates.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTransform>
#include <memory>

#include "platform/gdi/Region.h"
#include "platform/gdi/Surface.h"

namespace gdi {

// A QImage sharing the surface's memory rows in memory order: 32-bit
// surfaces as premultiplied ARGB32 (BGRA bytes), 24-bit ones as BGR888.
QImage memoryImage(Surface& surface);
QImage memoryImage(const Surface& surface);

// Maps picture coordinates (y from the top) to memoryImage coordinates.
QTransform pictureTransform(const Surface& surface);

// A QPainter on the surface whose coordinates are picture coordinates.
class SurfacePainter {
 public:
  explicit SurfacePainter(Surface& surface);
  SurfacePainter(const SurfacePainter&) = delete;
  SurfacePainter& operator=(const SurfacePainter&) = delete;
  ~SurfacePainter();

  QPainter& painter() { return painter_; }
  QPainter* operator->() { return &painter_; }

 private:
  QImage image_;
  QPainter painter_;
};

// A top-down copy of the picture as premultiplied ARGB32.
QImage toQImage(const Surface& surface);

// A 32-bit surface holding the image converted to premultiplied BGRA.
std::unique_ptr<Surface> fromQImage(const QImage& image, RowOrder order = RowOrder::TopDown);

// The same pixels as a QRegion, e.g. for a window mask (QWidget::setMask).
QRegion toQRegion(const Region& region);

}  // namespace gdi
