/*
 * Carries out a metafile's drawing orders on a QPainter, keeping the device-context state in dc_:
 * mapping, world transform, pen, brush, font, alignment, raster operation, clip and current
 * position. Shape calls build a QPainterPath in logical units and pass it to draw, which collects
 * it into path_ instead while a path bracket is open; fillPath and selectClipPath end the bracket.
 * Coordinates reach the painter through logicalToTarget times base_, the painter's transform at
 * construction. Clip regions are kept in target pixels and reapplied under base_. The constructor
 * saves the painter and the destructor restores it, undoing hint, clip and transform changes.
 */
#include "platform/metafile/Playback.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::metafile {
namespace {

// Saved states kept at most: a file that only saves must not grow memory
// without end.
constexpr std::size_t kMaxSavedStates = 1024;
// Text larger than this (in target pixels) is drawn at this size.
constexpr double kMaxFontPixels = 4096;

// Millimetres per logical unit of the fixed mapping modes.
double millimetresPerUnit(int mode) {
  switch (mode) {
    case MM_LOMETRIC: return 0.1;
    case MM_HIMETRIC: return 0.01;
    case MM_LOENGLISH: return 0.254;
    case MM_HIENGLISH: return 0.0254;
    case MM_TWIPS: return 25.4 / 1440.0;
    default: return 0;
  }
}

// A zero divisor becomes 1, so a zero window extent scales by the viewport extent instead of
// giving infinity.
double nonZero(double value) { return value == 0 ? 1 : value; }

double normalisedDegrees(double degrees) {
  // fmod keeps the sign of its first argument, hence the correction: -90 becomes 270, and 450
  // becomes 90.
  degrees = std::fmod(degrees, 360.0);
  return degrees < 0 ? degrees + 360.0 : degrees;
}

}  // namespace

Playback::Playback(QPainter& painter, const QTransform& referenceToTarget, const QRectF& targetBounds,
                   double pixelsPerMmX, double pixelsPerMmY)
    : painter_(painter),
      base_(painter.transform()),
      referenceToTarget_(referenceToTarget),
      targetBounds_(targetBounds),
      pixelsPerMmX_(pixelsPerMmX),
      pixelsPerMmY_(pixelsPerMmY) {
  // base_ was read before this save, so it is the caller's transform.
  painter_.save();
  // Metafiles draw like the screen they were made for: hard pixel edges.
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setRenderHint(QPainter::TextAntialiasing, false);
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
  applyClip();
}

Playback::~Playback() { painter_.restore(); }

void Playback::saveDc() {
  // Saves past the cap are dropped, so a later restore returns to an older state than the file
  // asked for.
  if (saved_.size() < kMaxSavedStates) saved_.push_back(dc_);
}

void Playback::restoreDc(int which) {
  if (saved_.empty()) return;
  std::size_t keep;  // how many saved states remain after this restore
  // A negative value counts back from the newest save; a positive value is a 1-based level. With
  // three saves, -1 restores saved_[2] and keeps 2, while 1 restores saved_[0] and keeps none.
  // Zero or out-of-range values do nothing.
  if (which < 0) {
    const std::size_t back = static_cast<std::size_t>(-static_cast<std::int64_t>(which));
    if (back > saved_.size()) return;
    keep = saved_.size() - back;
  } else {
    if (which == 0 || static_cast<std::size_t>(which) > saved_.size()) return;
    keep = static_cast<std::size_t>(which) - 1;
  }
  dc_ = saved_[keep];
  saved_.resize(keep);
  // The clip is reapplied because the restored dc_.clip may differ.
  applyClip();
}

void Playback::setMapMode(int mode) {
  // Unknown modes are ignored and the previous mode stays.
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return;
  dc_.mapMode = mode;
}

void Playback::setWindowExt(QPointF extent) {
  // Only the scalable modes let the file choose its extents.
  if ((dc_.mapMode == MM_ISOTROPIC || dc_.mapMode == MM_ANISOTROPIC) && extent.x() != 0 && extent.y() != 0)
    dc_.windowExt = extent;
}

void Playback::setViewportExt(QPointF extent) {
  if ((dc_.mapMode == MM_ISOTROPIC || dc_.mapMode == MM_ANISOTROPIC) && extent.x() != 0 && extent.y() != 0)
    dc_.viewportExt = extent;
}

void Playback::scaleWindowExt(int xNum, int xDenom, int yNum, int yDenom) {
  if (xNum == 0 || xDenom == 0 || yNum == 0 || yDenom == 0) return;
  // Example: extent 1000 scaled by 1/2 becomes 500. The result goes through setWindowExt, so it is
  // ignored outside the scalable modes.
  setWindowExt(QPointF(dc_.windowExt.x() * xNum / xDenom, dc_.windowExt.y() * yNum / yDenom));
}

void Playback::scaleViewportExt(int xNum, int xDenom, int yNum, int yDenom) {
  if (xNum == 0 || xDenom == 0 || yNum == 0 || yDenom == 0) return;
  setViewportExt(QPointF(dc_.viewportExt.x() * xNum / xDenom, dc_.viewportExt.y() * yNum / yDenom));
}

// QTransform products apply the left factor first: the world transform, then the page mapping,
// then reference to target.
QTransform Playback::logicalToTarget() const {
  double sx = 1, sy = 1;
  QPointF windowOrg = dc_.windowOrg;
  QPointF viewportOrg = dc_.viewportOrg;
  switch (dc_.mapMode) {
    case MM_TEXT: break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
      // Example: window extent 1000 and viewport extent 500 give sx 0.5. With window origin 100
      // and viewport origin 0, logical x 100 lands at 0.
      sx = dc_.viewportExt.x() / nonZero(dc_.windowExt.x());
      sy = dc_.viewportExt.y() / nonZero(dc_.windowExt.y());
      if (dc_.mapMode == MM_ISOTROPIC) {
        // Equal units both ways: the larger scale shrinks to the smaller.
        const double m = std::min(std::abs(sx), std::abs(sy));
        // Example: sx 0.5 and sy -2 become 0.5 and -0.5. copysign keeps each axis's flip.
        sx = std::copysign(m, sx);
        sy = std::copysign(m, sy);
      }
      break;
    default: {
      // Fixed physical units, y growing upwards.
      const double mm = millimetresPerUnit(dc_.mapMode);
      // Example: MM_LOMETRIC is 0.1 mm per unit, which at 3.2 pixels per mm is 0.32 reference
      // pixels, with y negated.
      sx = mm * pixelsPerMmX_;
      sy = -mm * pixelsPerMmY_;
    }
  }
  const QTransform page(sx, 0, 0, sy, viewportOrg.x() - windowOrg.x() * sx, viewportOrg.y() - windowOrg.y() * sy);
  return dc_.world * page * referenceToTarget_;
}

// base_ comes last, so the result maps logical units straight to the painter's device.
QTransform Playback::logicalToPainter() const { return logicalToTarget() * base_; }

// When no clip is set, this rectangle, widened by one pixel each side, stands for the whole
// target.
QRegion Playback::targetBoundsRegion() const { return QRegion(targetBounds_.toAlignedRect().adjusted(-1, -1, 1, 1)); }

QRegion Playback::regionFrom(const QPainterPath& path, const QTransform& map) const {
  // Corners far outside the target are pulled in to a margin around it, so
  // the region's scan conversion stays as small as the target.
  const QRectF limit = targetBounds_.adjusted(-2, -2, 2, 2);
  QRegion region;
  // Subpaths are combined by XOR with odd-even fill, so a nested subpath cuts a hole. Non-finite
  // coordinates go to the limit's left or top edge.
  for (const QPolygonF& polygon : path.toSubpathPolygons(map)) {
    QPolygon corners;
    corners.reserve(polygon.size());
    for (const QPointF& point : polygon) {
      const double x = std::isfinite(point.x()) ? std::clamp(point.x(), limit.left(), limit.right()) : limit.left();
      const double y = std::isfinite(point.y()) ? std::clamp(point.y(), limit.top(), limit.bottom()) : limit.top();
      corners.append(QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))));
    }
    region = region.xored(QRegion(corners, Qt::OddEvenFill));
  }
  return region;
}

void Playback::applyClip() {
  // setClipRegion reads the region under the current transform, so base_ is set first to make
  // target-pixel regions line up.
  painter_.setTransform(base_);
  if (dc_.clip) painter_.setClipRegion(*dc_.clip);
  else painter_.setClipping(false);
}

void Playback::applyRop2() {
  // R2_NOT (6) and R2_XORPEN (7) change what is there; the rest copy.
  switch (dc_.rop2) {
    case 6: painter_.setCompositionMode(QPainter::RasterOp_NotDestination); break;
    case 7: painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    default: painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
}

QPen Playback::qpen() const {
  const Pen& pen = dc_.pen;
  // The low four bits hold the line style. ROP2 value 11 hides the pen, and values 1 and 16
  // replace its colour with black or white.
  if ((pen.style & 0x0F) == PS_NULL || dc_.rop2 == 11) return Qt::NoPen;
  QColor color = pen.color;
  if (dc_.rop2 == 1) color = Qt::black;
  if (dc_.rop2 == 16) color = Qt::white;
  QPen qpen(color);
  // Widths 0 and 1 become cosmetic and stay one device pixel at any zoom. Thicker pens scale with
  // the mapping and get round ends and joins.
  if (pen.width <= 1) {
    qpen.setWidth(0);  // one pixel whatever the scale
    qpen.setCosmetic(true);
    qpen.setCapStyle(Qt::FlatCap);
  } else {
    qpen.setWidthF(pen.width);
    qpen.setCapStyle(Qt::RoundCap);
    qpen.setJoinStyle(Qt::RoundJoin);
  }
  switch (pen.style & 0x0F) {
    case PS_DASH: qpen.setStyle(Qt::DashLine); break;
    case PS_DOT: qpen.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: qpen.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: qpen.setStyle(Qt::DashDotDotLine); break;
    default: break;
  }
  return qpen;
}

QBrush Playback::qbrush(const Brush& brush) const {
  if (dc_.rop2 == 11) return Qt::NoBrush;
  switch (brush.style) {
    case BS_NULL: return Qt::NoBrush;
    case BS_HATCHED: {
      static constexpr Qt::BrushStyle kHatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                    Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
      // An out-of-range hatch index falls back to the first, horizontal, pattern.
      const int hatch = brush.hatch >= 0 && brush.hatch < 6 ? brush.hatch : 0;
      return QBrush(brush.color, kHatches[hatch]);
    }
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT: {
      // A pattern brush without an image paints solid black.
      if (brush.pattern.isNull()) return QBrush(Qt::black);
      QBrush pattern(brush.pattern);
      // Patterns repeat in device pixels, whatever the mapping.
      pattern.setTransform(logicalToPainter().inverted() * base_);
      return pattern;
    }
    default: {
      QColor color = brush.color;
      if (dc_.rop2 == 1) color = Qt::black;
      if (dc_.rop2 == 16) color = Qt::white;
      return QBrush(color);
    }
  }
}

void Playback::draw(const QPainterPath& shape, bool fill, bool stroke) {
  // While a bracket is open the shape is only collected; nothing is painted until fillPath or
  // selectClipPath.
  if (pathOpen_) {
    path_.addPath(shape);
    return;
  }
  painter_.setTransform(logicalToPainter());
  applyRop2();
  if (fill) {
    // Only the copy gets the fill rule from dc_.windingFill; the outline is stroked from the
    // original shape.
    QPainterPath filled = shape;
    filled.setFillRule(dc_.windingFill ? Qt::WindingFill : Qt::OddEvenFill);
    // A hatch shows the background colour between its lines when opaque.
    if (dc_.brush.style == BS_HATCHED && dc_.opaqueBackground) painter_.fillPath(filled, dc_.backgroundColor);
    const QBrush brush = qbrush(dc_.brush);
    if (brush.style() != Qt::NoBrush) painter_.fillPath(filled, brush);
  }
  if (stroke) {
    const QPen pen = qpen();
    if (pen.style() != Qt::NoPen) {
      // A non-solid pen on an opaque background first strokes a solid line in the background
      // colour to fill the gaps, then draws the dashes on top.
      if (pen.style() != Qt::SolidLine && dc_.opaqueBackground) {
        QPen gaps = pen;
        gaps.setStyle(Qt::SolidLine);
        gaps.setColor(dc_.backgroundColor);
        painter_.strokePath(shape, gaps);
      }
      painter_.strokePath(shape, pen);
    }
  }
  // Resets the raster operation so painter calls outside draw start from plain source-over.
  painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void Playback::moveTo(QPointF point) {
  dc_.current = point;
  if (pathOpen_) path_.moveTo(point);
}

void Playback::lineTo(QPointF point) {
  if (pathOpen_) {
    // A segment that starts an empty path begins at the current position.
    if (path_.elementCount() == 0) path_.moveTo(dc_.current);
    path_.lineTo(point);
  } else {
    QPainterPath line(dc_.current);
    line.lineTo(point);
    draw(line, false, true);
  }
  dc_.current = point;
}

void Playback::polyline(const QPolygonF& points) {
  // Unlike lineTo, polyline leaves the current position alone.
  if (points.size() < 2) return;
  QPainterPath line;
  line.addPolygon(points);
  draw(line, false, true);
}

void Playback::polylineTo(const QPolygonF& points) {
  // Each point goes through lineTo, so the current position ends at the last point.
  for (const QPointF& point : points) lineTo(point);
}

void Playback::polyBezier(const QPolygonF& points, bool fromCurrent) {
  QPainterPath curve;
  qsizetype i = 0;
  if (fromCurrent) {
    curve.moveTo(dc_.current);
  } else {
    // Without the current position, the first point starts the curve and each further three points
    // make one cubic. Example: 7 points give cubics (1,2,3) and (4,5,6); leftover points are
    // ignored.
    if (points.size() < 4) return;
    curve.moveTo(points[0]);
    i = 1;
  }
  for (; i + 2 < points.size(); i += 3) curve.cubicTo(points[i], points[i + 1], points[i + 2]);
  if (fromCurrent) dc_.current = curve.currentPosition();
  // Only curves continuing from the current position join the open path's last subpath. Others
  // reach path_ through draw's addPath as a new subpath.
  if (pathOpen_ && fromCurrent) {
    path_.connectPath(curve);
    return;
  }
  draw(curve, false, true);
}

void Playback::polygon(const QPolygonF& points) {
  if (points.size() < 2) return;
  QPainterPath shape;
  shape.addPolygon(points);
  shape.closeSubpath();
  draw(shape, true, true);
}

void Playback::polyPolygon(const std::vector<QPolygonF>& polygons) {
  QPainterPath shape;
  for (const QPolygonF& points : polygons) {
    // Members with fewer than two points are skipped. The rest share one path, so their overlaps
    // follow the fill rule.
    if (points.size() < 2) continue;
    shape.addPolygon(points);
    shape.closeSubpath();
  }
  draw(shape, true, true);
}

void Playback::polyPolyline(const std::vector<QPolygonF>& lines) {
  QPainterPath shape;
  for (const QPolygonF& points : lines)
    if (points.size() >= 2) shape.addPolygon(points);
  draw(shape, false, true);
}

void Playback::rectangle(QRectF box) {
  QPainterPath shape;
  shape.addRect(box.normalized());
  draw(shape, true, true);
}

void Playback::roundRect(QRectF box, QSizeF corner) {
  QPainterPath shape;
  // The corner size is a whole ellipse's width and height, while Qt takes radii, hence the halves.
  shape.addRoundedRect(box.normalized(), std::abs(corner.width()) / 2, std::abs(corner.height()) / 2);
  draw(shape, true, true);
}

void Playback::ellipse(QRectF box) {
  QPainterPath shape;
  shape.addEllipse(box.normalized());
  draw(shape, true, true);
}

double Playback::arcSweep(double startDegrees, double endDegrees) const {
  // Arcs turn counterclockwise as seen on the target unless the file asked
  // for clockwise; a mapping that flips y turns the logical sense round.
  double counterclockwise = normalisedDegrees(endDegrees - startDegrees);
  // Equal start and end angles mean a full turn, not an empty arc.
  if (counterclockwise == 0) counterclockwise = 360;
  const QTransform map = logicalToTarget();
  // A negative determinant means the mapping mirrors, as the fixed modes do with their negative y
  // scale. Example: start 0 and end 90 give 90, or -270 when clockwise.
  const bool flipped = map.m11() * map.m22() - map.m12() * map.m21() < 0;
  const bool clockwise = dc_.clockwiseArcs != flipped;
  return clockwise ? counterclockwise - 360 : counterclockwise;
}

void Playback::arc(ArcKind kind, QRectF box, QPointF start, QPointF end) {
  box = box.normalized();
  // Degenerate boxes draw nothing, which also keeps the radii below from being zero.
  if (box.width() <= 0 || box.height() <= 0) return;
  const QPointF center = box.center();
  const double rx = box.width() / 2, ry = box.height() / 2;
  // Angles as Qt counts them on an ellipse: y downwards, counterclockwise.
  auto angleOf = [&](QPointF p) {
    // Dividing by the radii maps the box onto a unit circle, matching the parametric angles arcTo
    // takes. The centre itself counts as 0 degrees.
    const double dx = (p.x() - center.x()) / rx, dy = (p.y() - center.y()) / ry;
    if (dx == 0 && dy == 0) return 0.0;
    return std::atan2(-dy, dx) * 180.0 / std::numbers::pi;
  };
  const double startAngle = angleOf(start);
  const double sweep = arcSweep(startAngle, angleOf(end));
  QPainterPath shape;
  switch (kind) {
    case ArcKind::Pie:
      // A pie runs from the centre to the arc and closes back to it. A chord closes straight from
      // the arc's end to its start.
      shape.moveTo(center);
      shape.arcTo(box, startAngle, sweep);
      shape.closeSubpath();
      draw(shape, true, true);
      break;
    case ArcKind::Chord:
      shape.arcMoveTo(box, startAngle);
      shape.arcTo(box, startAngle, sweep);
      shape.closeSubpath();
      draw(shape, true, true);
      break;
    case ArcKind::Arc:
      shape.arcMoveTo(box, startAngle);
      shape.arcTo(box, startAngle, sweep);
      draw(shape, false, true);
      break;
    case ArcKind::ArcTo:
      // arcTo first adds a straight line from the current position to the arc's start. The current
      // position then ends at the arc's end.
      shape.moveTo(dc_.current);
      shape.arcTo(box, startAngle, sweep);
      dc_.current = shape.currentPosition();
      if (pathOpen_) path_.connectPath(shape);
      else draw(shape, false, true);
      break;
  }
}

void Playback::setPixel(QPointF point, QColor color) {
  if (pathOpen_) return;
  // The point is mapped to device pixels and filled as one whole pixel under an identity
  // transform, so scaling cannot grow it.
  const QPointF at = logicalToPainter().map(point);
  painter_.setTransform(QTransform());
  painter_.fillRect(QRectF(std::floor(at.x()), std::floor(at.y()), 1, 1), color);
}

void Playback::text(QPointF reference, const QString& string, const std::vector<double>& dx, int options,
                    std::optional<QRectF> box) {
  if (pathOpen_) return;
  const QTransform map = logicalToPainter();
  // These are the lengths of the mapping's axis vectors, so rotation does not change the text
  // size.
  const double scaleX = std::hypot(map.m11(), map.m12());
  const double scaleY = std::hypot(map.m21(), map.m22());

  // The opaque box is painted even when the string is empty.
  if (box && (options & ETO_OPAQUE)) {
    painter_.setTransform(map);
    painter_.fillRect(box->normalized(), dc_.backgroundColor);
  }
  if (string.isEmpty()) return;

  QFont font(dc_.font.face.isEmpty() ? QStringLiteral("DejaVu Sans") : dc_.font.face);
  font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
  // Weight 0 means 400, and any weight is clamped to 1..1000.
  font.setWeight(static_cast<QFont::Weight>(std::clamp(dc_.font.weight == 0 ? 400 : dc_.font.weight, 1, 1000)));
  font.setItalic(dc_.font.italic);
  font.setUnderline(dc_.font.underline);
  font.setStrikeOut(dc_.font.strikeOut);
  font.setKerning(false);
  // A negative height is the em size in logical units; zero means 12 units.
  double pixels = std::abs(dc_.font.height) * scaleY;
  if (dc_.font.height == 0) pixels = 12 * scaleY;
  if (dc_.font.height > 0) {
    // A positive height is the whole cell; the font size is its em.
    font.setPixelSize(100);
    const QFontMetricsF probe(font);
    const double cell = probe.ascent() + probe.descent();
    if (cell > 0) pixels = pixels * 100.0 / cell;
  }
  if (!(pixels >= 1)) return;  // also catches NaN
  font.setPixelSize(static_cast<int>(std::lround(std::min(pixels, kMaxFontPixels))));
  const QFontMetricsF metrics(font);

  const bool useCurrent = (dc_.textAlign & TA_UPDATECP) != 0;
  // With TA_UPDATECP, the current position replaces the reference point.
  const QPointF origin = map.map(useCurrent ? dc_.current : reference);

  std::vector<double> advances;
  double width = 0;
  if (!dx.empty()) {
    // Given advances are scaled to device pixels and summed only over characters that have one.
    for (double step : dx) advances.push_back(step * scaleX);
    for (qsizetype i = 0; i < string.size() && i < static_cast<qsizetype>(advances.size()); ++i) width += advances[i];
  } else {
    width = metrics.horizontalAdvance(string);
  }
  double x = 0;
  // TA_CENTER shares bits with TA_RIGHT, so it is tested by equality first; TA_BASELINE is tested
  // against TA_BOTTOM the same way. Top alignment puts the baseline one ascent below the origin.
  if ((dc_.textAlign & TA_CENTER) == TA_CENTER) x = -width / 2;
  else if (dc_.textAlign & TA_RIGHT) x = -width;
  double baseline = metrics.ascent();
  if ((dc_.textAlign & TA_BASELINE) == TA_BASELINE) baseline = 0;
  else if (dc_.textAlign & TA_BOTTOM) baseline = -metrics.descent();

  // This save scopes the clipping, text transform and font to this call.
  painter_.save();
  if (box && (options & ETO_CLIPPED)) {
    painter_.setTransform(map);
    painter_.setClipRect(box->normalized(), Qt::IntersectClip);
  }
  QTransform textSpace = QTransform::fromTranslate(origin.x(), origin.y());
  // Text is drawn in device pixels at the origin, turned by the escapement in tenths of a degree.
  // The angle is negated because device y points down, so 900 turns the text 90 degrees
  // counterclockwise as seen.
  textSpace.rotate(-dc_.font.escapement / 10.0);
  painter_.setTransform(textSpace);
  // The background cell is skipped when the opaque box has already filled it.
  if (dc_.opaqueBackground && !(box && (options & ETO_OPAQUE)))
    painter_.fillRect(QRectF(x, baseline - metrics.ascent(), width, metrics.height()), dc_.backgroundColor);
  painter_.setFont(font);
  painter_.setPen(dc_.textColor);
  if (advances.empty()) {
    painter_.drawText(QPointF(x, baseline), string);
  } else {
    double at = x;
    // Each character is drawn alone at its own advance. Characters beyond dx use the font's
    // advance.
    for (qsizetype i = 0; i < string.size(); ++i) {
      painter_.drawText(QPointF(at, baseline), QString(string[i]));
      at += i < static_cast<qsizetype>(advances.size()) ? advances[i] : metrics.horizontalAdvance(string[i]);
    }
  }
  painter_.restore();
  if (useCurrent) {
    // The current position moves on by the text's width (only for left
    // aligned text, the way the reference point works).
    const QTransform back = map.inverted();
    // The direction is -1 for right aligned, 0 for centred and 1 otherwise. The new point is
    // mapped back to logical units.
    const double direction = (dc_.textAlign & TA_RIGHT) ? -1 : ((dc_.textAlign & TA_CENTER) == TA_CENTER ? 0 : 1);
    dc_.current = back.map(QPointF(origin.x() + direction * width, origin.y()));
  }
}

void Playback::transfer(const QImage& source, QRectF sourceRect, QRectF destination, std::uint32_t rop) {
  if (pathOpen_) return;
  // The operation code is bits 16..23 of the raster operation.
  const std::uint32_t code = (rop >> 16) & 0xFF;
  const QTransform map = logicalToPainter();
  if (source.isNull() || !(code == 0xCC || code == 0x33 || code == 0x88 || code == 0xEE || code == 0x66 ||
                           code == 0xC0 || code == 0x44 || code == 0x99 || code == 0xBB)) {
    // Operations without a source: the brush, black, white or inverting.
    QPainterPath area;
    area.addRect(destination.normalized());
    painter_.setTransform(map);
    switch (code) {
      case 0x00: painter_.fillPath(area, Qt::black); break;
      case 0xFF: painter_.fillPath(area, Qt::white); break;
      case 0x55:
        painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter_.fillPath(area, Qt::white);
        break;
      case 0xAA: break;  // leaves the destination
      case 0x5A:
        painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter_.fillPath(area, qbrush(dc_.brush));
        break;
      // Every other code, including source codes that arrive with a null image, fills with the
      // current brush.
      default: painter_.fillPath(area, qbrush(dc_.brush)); break;
    }
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    return;
  }
  // Zero sizes draw nothing and would make the scales below divide by zero.
  if (sourceRect.width() == 0 || sourceRect.height() == 0 || destination.width() == 0 ||
      destination.height() == 0)
    return;
  // Only the part of the source that exists is drawn, onto the matching
  // part of the destination (a negative size mirrors).
  const QRectF wanted = sourceRect.normalized();
  const QRectF available = wanted.intersected(QRectF(source.rect()));
  if (available.isEmpty()) return;
  // Example: source (0,0,100,50) onto destination (10,10,200,100) scales by 2 both ways, so source
  // corner (100,50) lands on logical (210,110).
  const double sx = destination.width() / sourceRect.width();
  const double sy = destination.height() / sourceRect.height();
  const QTransform sourceToLogical(sx, 0, 0, sy, destination.x() - sourceRect.x() * sx,
                                   destination.y() - sourceRect.y() * sy);
  // Only the available part is copied and then placed at its own offset inside the source.
  // toAlignedRect widens fractional edges to whole pixels.
  QImage part = source.copy(available.toAlignedRect());
  // Code 0x33 draws the inverted source, and 0x88, 0xEE and 0x66 combine with AND, OR and XOR; the
  // other listed codes copy.
  if (code == 0x33) part.invertPixels();
  painter_.setTransform(QTransform::fromTranslate(available.x(), available.y()) * sourceToLogical * map);
  switch (code) {
    case 0x88: painter_.setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
    case 0xEE: painter_.setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
    case 0x66: painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    default: break;
  }
  painter_.drawImage(QPointF(0, 0), part);
  painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void Playback::fillRegion(const QPainterPath& logicalRegion, const Brush& brush) {
  if (pathOpen_) return;
  painter_.setTransform(logicalToPainter());
  // As in draw, an opaque background is filled under a hatch first.
  if (brush.style == BS_HATCHED && dc_.opaqueBackground) painter_.fillPath(logicalRegion, dc_.backgroundColor);
  painter_.fillPath(logicalRegion, qbrush(brush));
}

void Playback::frameRegion(const QPainterPath& logicalRegion, const Brush& brush, QSizeF size) {
  if (pathOpen_) return;
  // The frame is the region less each of its rectangles shrunk by the
  // frame's size.
  const QTransform map = logicalToTarget();
  const QRegion region = regionFromLogical(logicalRegion);
  // The frame size is scaled to target pixels by the mapping's diagonal terms, at least 1 pixel
  // each way. Example: width 2 at scale 1.5 gives 3.
  const int w = std::max(1, static_cast<int>(std::lround(std::abs(size.width() * map.m11()))));
  const int h = std::max(1, static_cast<int>(std::lround(std::abs(size.height() * map.m22()))));
  QRegion inner;
  // Each rectangle shrinks by w and h on every side; whatever the shrunk rectangles leave
  // uncovered is the frame.
  for (const QRect& r : region) inner += r.adjusted(w, h, -w, -h);
  QPainterPath frame;
  for (const QRect& r : region.subtracted(inner)) frame.addRect(r);
  // The frame is in target pixels, so it is painted under base_ rather than the logical mapping.
  painter_.setTransform(base_);
  painter_.fillPath(frame, qbrush(brush));
}

void Playback::invertRegion(const QPainterPath& logicalRegion) {
  if (pathOpen_) return;
  painter_.setTransform(logicalToPainter());
  painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
  // NotDestination ignores the source colour; white only supplies the coverage.
  painter_.fillPath(logicalRegion, Qt::white);
  painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void Playback::intersectClipRect(QRectF box) {
  QPainterPath area;
  area.addRect(box.normalized());
  // With no clip yet, the rectangle combines with the whole target through selectClip.
  selectClip(regionFromLogical(area), RGN_AND);
}

void Playback::excludeClipRect(QRectF box) {
  QPainterPath area;
  area.addRect(box.normalized());
  selectClip(regionFromLogical(area), RGN_DIFF);
}

void Playback::selectClip(std::optional<QRegion> region, int mode) {
  if (!region) {
    // A missing region clears the clip only in copy mode; the other modes just reapply the current
    // clip.
    if (mode == RGN_COPY) dc_.clip.reset();
    applyClip();
    return;
  }
  // With no clip set, the whole target stands in, so RGN_DIFF cuts the region out of everything.
  const QRegion current = dc_.clip ? *dc_.clip : targetBoundsRegion();
  switch (mode) {
    case RGN_AND: dc_.clip = current.intersected(*region); break;
    case RGN_OR: dc_.clip = current.united(*region); break;
    case RGN_XOR: dc_.clip = current.xored(*region); break;
    case RGN_DIFF: dc_.clip = current.subtracted(*region); break;
    case RGN_COPY: dc_.clip = *region; break;
    // Unknown modes leave the clip unchanged.
    default: return;
  }
  applyClip();
}

void Playback::offsetClip(QPointF logicalOffset) {
  if (!dc_.clip) return;
  const QTransform map = logicalToTarget();
  // Subtracting the mapped origin drops the translation, leaving only the shift in target pixels.
  const QPointF shift = map.map(logicalOffset) - map.map(QPointF(0, 0));
  if (!std::isfinite(shift.x()) || !std::isfinite(shift.y())) return;
  // A shift beyond the target moves the whole region off it.
  const double limit = targetBounds_.width() + targetBounds_.height() + 4;
  // Example: an 800 by 600 target gives a limit of 1404 pixels each way.
  dc_.clip = dc_.clip->translated(static_cast<int>(std::lround(std::clamp(shift.x(), -limit, limit))),
                                  static_cast<int>(std::lround(std::clamp(shift.y(), -limit, limit))));
  applyClip();
}

void Playback::beginPath() {
  pathOpen_ = true;
  // Starting a bracket discards any path collected before.
  path_ = QPainterPath();
}

void Playback::abortPath() {
  pathOpen_ = false;
  path_ = QPainterPath();
}

void Playback::closeFigure() {
  if (pathOpen_) path_.closeSubpath();
}

void Playback::fillPath(bool fill, bool stroke) {
  pathOpen_ = false;
  // Filling closes the last figure. The bracket is ended before draw, so the shape is painted
  // rather than collected again.
  if (fill) path_.closeSubpath();
  const QPainterPath shape = path_;
  path_ = QPainterPath();
  draw(shape, fill, stroke);
}

void Playback::selectClipPath(int mode) {
  pathOpen_ = false;
  QPainterPath shape = path_;
  shape.closeSubpath();
  // The clip region is built from the closed path under the current fill rule, and path_ is
  // emptied.
  shape.setFillRule(dc_.windingFill ? Qt::WindingFill : Qt::OddEvenFill);
  path_ = QPainterPath();
  selectClip(regionFromLogical(shape), mode);
}

}  // namespace platform::metafile
