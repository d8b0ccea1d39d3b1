/*
 * Wraps surface memory in QImages and a QPainter so Qt can draw in place, and converts between
 * surfaces, top-down QImages and QRegions. The in-place views see rows in memory order, and
 * pictureTransform flips picture coordinates for bottom-up surfaces. toQImage undoes the memory
 * order by copying each picture row from the memory row that holds it.
 */
#include "platform/gdi/QtView.h"

#include <cstring>

namespace gdi {

namespace {
QImage::Format formatOf(const Surface& s) {
  return s.bitCount() == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_BGR888;
}
}  // namespace

QImage memoryImage(Surface& surface) {
  return QImage(surface.bits(), surface.width(), surface.height(),
                static_cast<qsizetype>(surface.stride()), formatOf(surface));
}

QImage memoryImage(const Surface& surface) {
  return QImage(surface.bits(), surface.width(), surface.height(),
                static_cast<qsizetype>(surface.stride()), formatOf(surface));
}

QTransform pictureTransform(const Surface& surface) {
  if (surface.rowOrder() == RowOrder::TopDown) return {};
  // Maps y to height - y: with height 100, picture row 0 (spanning 0..1) lands on 100..99, which
  // is memory row 99.
  return QTransform(1, 0, 0, -1, 0, surface.height());
}

// painter_ is declared after image_, so it begins on a view that already exists; its drawing goes
// straight into the surface's memory.
SurfacePainter::SurfacePainter(Surface& surface) : image_(memoryImage(surface)), painter_(&image_) {
  painter_.setTransform(pictureTransform(surface));
}

SurfacePainter::~SurfacePainter() { painter_.end(); }

QImage toQImage(const Surface& surface) {
  QImage out(surface.width(), surface.height(), QImage::Format_ARGB32_Premultiplied);
  const QImage view = memoryImage(surface);
  // Qt cannot make a picture as wide as ours can be (a row over 2^31 bits,
  // 67,108,864 pixels at 32 bits); the copy is then none, never a write
  // into nothing.
  if (out.isNull() || view.isNull()) return QImage();
  for (int y = 0; y < surface.height(); ++y) {
    // Each output row y is picture row y, fetched from whichever memory row the surface stores it
    // in.
    const int memoryRow = static_cast<int>(surface.memoryRowOf(y));
    if (surface.bitCount() == 32) {
      std::memcpy(out.scanLine(y), view.constScanLine(memoryRow),
                  static_cast<std::size_t>(surface.width()) * 4);
    } else {
      const std::uint8_t* src = view.constScanLine(memoryRow);
      auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
      // 24-bit memory holds blue, green, red; qRgb puts them back in order and sets alpha to 255.
      for (int x = 0; x < surface.width(); ++x, src += 3) dst[x] = qRgb(src[2], src[1], src[0]);
    }
  }
  return out;
}

std::unique_ptr<Surface> fromQImage(const QImage& image, RowOrder order) {
  if (image.isNull()) return nullptr;
  // Any input format is accepted; the conversion yields the premultiplied pixel layout that a
  // 32-bit surface holds.
  const QImage converted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  auto surface = Surface::create(converted.width(), converted.height(), 32, order);
  if (!surface) return nullptr;
  for (int y = 0; y < converted.height(); ++y)
    std::memcpy(surface->row(y), converted.constScanLine(y), surface->stride());
  return surface;
}

QRegion toQRegion(const Region& region) {
  QRegion out;
  const std::vector<Rect>& rects = region.rects();
  if (rects.empty()) return out;
  QList<QRect> list;
  list.reserve(static_cast<qsizetype>(rects.size()));
  // QRect takes a width and height, so the exclusive right and bottom become sizes: {2,3,7,5}
  // becomes 5 x 2 at (2,3).
  for (const Rect& r : rects) list.append(QRect(r.left, r.top, r.width(), r.height()));
  out.setRects(list.constData(), static_cast<int>(list.size()));
  return out;
}

}  // namespace gdi
