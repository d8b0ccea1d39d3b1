#include "platform/gdi/Blit.h"

#include <cstring>

#include "platform/gdi/QtView.h"

namespace gdi {

namespace {

// Draws a source rectangle of one surface onto a destination rectangle of
// another with Qt, both given in picture coordinates. Both rectangles are
// turned into memory coordinates; when the row orders differ the source
// rectangle is turned over once. No transform is set, so an unscaled blend
// stays a plain per-pixel blend (a flipping transform would make Qt filter).
void drawSurface(Surface& dst, const QRect& target, const Surface& src, const QRect& source,
                 QPainter::CompositionMode mode, double opacity, bool smooth, bool ignoreAlpha) {
  auto inMemory = [](const Surface& s, const QRect& r) {
    return s.rowOrder() == RowOrder::TopDown
               ? r
               : QRect(r.x(), s.height() - r.y() - r.height(), r.width(), r.height());
  };
  QImage srcImage = memoryImage(src);
  QRect from = inMemory(src, source);
  const bool turnOver = src.rowOrder() != dst.rowOrder();
  if (turnOver || ignoreAlpha) {
    srcImage = srcImage.copy(from);
    from = QRect(QPoint(0, 0), from.size());
    if (turnOver) srcImage = srcImage.mirrored(false, true);
  }
  if (ignoreAlpha && src.bitCount() == 32) {
    // Without per-pixel alpha the source counts as opaque: Qt needs that said
    // in the pixels themselves.
    srcImage.reinterpretAsFormat(QImage::Format_RGB32);
    for (int y = 0; y < srcImage.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(srcImage.scanLine(y));
      for (int x = 0; x < srcImage.width(); ++x) line[x] |= 0xFF000000u;
    }
  }
  QImage dstImage = memoryImage(dst);
  QPainter painter(&dstImage);
  painter.setCompositionMode(mode);
  painter.setOpacity(opacity);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  painter.drawImage(inMemory(dst, target), srcImage, from);
}

// Clips (x, y, w, h) at the destination and shifts the source origin along.
bool clipCopy(const Surface& dst, const Surface& src, int& x, int& y, int& w, int& h, int& sx,
              int& sy) {
  if (sx < 0) { x -= sx; w += sx; sx = 0; }
  if (sy < 0) { y -= sy; h += sy; sy = 0; }
  if (x < 0) { sx -= x; w += x; x = 0; }
  if (y < 0) { sy -= y; h += y; y = 0; }
  w = std::min({w, dst.width() - x, src.width() - sx});
  h = std::min({h, dst.height() - y, src.height() - sy});
  return w > 0 && h > 0;
}

void copyRows(Surface& dst, int x, int y, int w, int h, const Surface& src, int sx, int sy) {
  for (int row = 0; row < h; ++row) {
    const std::uint8_t* s = src.row(sy + row) + static_cast<std::size_t>(sx) * src.bytesPerPixel();
    std::uint8_t* d = dst.row(y + row) + static_cast<std::size_t>(x) * dst.bytesPerPixel();
    if (src.bitCount() == dst.bitCount()) {
      std::memcpy(d, s, static_cast<std::size_t>(w) * src.bytesPerPixel());
    } else if (src.bitCount() == 24) {
      for (int i = 0; i < w; ++i, s += 3, d += 4) { d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = 255; }
    } else {
      for (int i = 0; i < w; ++i, s += 4, d += 3) { d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; }
    }
  }
}

}  // namespace

bool bitBlt(DeviceContext& dst, int x, int y, int w, int h, const DeviceContext& src, int sx,
            int sy) {
  if (!dst.surface() || !src.surface() || w <= 0 || h <= 0) return false;
  if (!clipCopy(*dst.surface(), *src.surface(), x, y, w, h, sx, sy)) return true;
  copyRows(*dst.surface(), x, y, w, h, *src.surface(), sx, sy);
  return true;
}

int setDIBitsToDevice(DeviceContext& dst, int x, int y, const Surface& src) {
  if (!dst.surface()) return 0;
  int w = src.width(), h = src.height(), sx = 0, sy = 0;
  if (clipCopy(*dst.surface(), src, x, y, w, h, sx, sy))
    copyRows(*dst.surface(), x, y, w, h, src, sx, sy);
  return src.height();
}

bool stretchBlt(DeviceContext& dst, int x, int y, int w, int h, const DeviceContext& src, int sx,
                int sy, int sw, int sh) {
  if (!dst.surface() || !src.surface() || w == 0 || h == 0 || sw == 0 || sh == 0) return false;
  // Negative sizes on either side mirror: fold them into one flip of the target.
  const bool flipX = (w < 0) != (sw < 0);
  const bool flipY = (h < 0) != (sh < 0);
  if (w < 0) { x += w; w = -w; }
  if (h < 0) { y += h; h = -h; }
  if (sw < 0) { sx += sw; sw = -sw; }
  if (sh < 0) { sy += sh; sh = -sh; }
  if (!flipX && !flipY && w == sw && h == sh) return bitBlt(dst, x, y, w, h, src, sx, sy);

  const Surface& source = *src.surface();
  Surface& target = *dst.surface();
  // Work in the target's memory rows, so no flipping transform is involved.
  const bool bottomUp = target.rowOrder() == RowOrder::BottomUp;
  QImage srcImage = toQImage(source).copy(sx, sy, sw, sh).mirrored(flipX, flipY != bottomUp);
  QImage dstImage = memoryImage(target);
  QPainter painter(&dstImage);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform,
                        dst.stretchMode() == StretchMode::Halftone);
  painter.drawImage(QRect(x, bottomUp ? target.height() - y - h : y, w, h), srcImage);
  return true;
}

bool alphaBlend(DeviceContext& dst, int x, int y, int w, int h, const DeviceContext& src, int sx,
                int sy, int sw, int sh, BlendFunction blend) {
  if (!dst.surface() || !src.surface()) return false;
  const Surface& source = *src.surface();
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || sx < 0 || sy < 0 || sx + sw > source.width() ||
      sy + sh > source.height())
    return false;
  if (blend.constantAlpha < 0 || blend.constantAlpha > 255) return false;
  if (blend.constantAlpha == 0) return true;
  drawSurface(*dst.surface(), QRect(x, y, w, h), source, QRect(sx, sy, sw, sh),
              QPainter::CompositionMode_SourceOver, blend.constantAlpha / 255.0,
              dst.stretchMode() == StretchMode::Halftone, !blend.perPixelAlpha);
  return true;
}

}  // namespace gdi
