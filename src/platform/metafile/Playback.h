// The device context a metafile's records act on while they play: mapping
// (window and viewport, mapping mode, the enhanced metafile's world
// transform), the selected pen, brush, font and palette, text settings,
// the clipping region, the current position and an open path, with saved
// copies for save/restore. The two record players (Windows and enhanced
// metafiles) decode their records and call the drawing operations here,
// which draw through QPainter in logical units, so any target size scales
// the drawing as vectors.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>
#include <QString>
#include <QTransform>

#include <optional>
#include <variant>
#include <vector>

namespace platform::metafile {

// Pen styles, brush styles and text-alignment bits as the records carry them.
enum PenStyle : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5 };
enum BrushStyle : int { BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3, BS_DIBPATTERN = 5, BS_DIBPATTERNPT = 6 };
enum TextAlign : int { TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24 };
enum ExtTextOptions : int { ETO_OPAQUE = 2, ETO_CLIPPED = 4 };
enum MapMode : int { MM_TEXT = 1, MM_LOMETRIC, MM_HIMETRIC, MM_LOENGLISH, MM_HIENGLISH, MM_TWIPS, MM_ISOTROPIC, MM_ANISOTROPIC };
enum ClipMode : int { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };

struct Pen {
  int style = PS_SOLID;
  double width = 0;  // logical units; 0 draws one pixel wide
  QColor color = Qt::black;
};

struct Brush {
  int style = BS_SOLID;
  QColor color = Qt::white;
  int hatch = 0;
  QImage pattern;  // BS_PATTERN / BS_DIBPATTERN*
};

struct Font {
  int height = 0;  // logical units; negative: character height, positive: cell height
  int escapement = 0;  // tenths of a degree, counterclockwise
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  QString face;
};

struct Palette {
  std::vector<QRgb> colors;
};

// A region in logical units (Windows metafile) or reference-device pixels
// (enhanced metafile), as a union of rectangles.
struct Region {
  QPainterPath path;
};

using GdiObject = std::variant<std::monostate, Pen, Brush, Font, Palette, Region>;

struct DcState {
  int mapMode = MM_TEXT;
  QPointF windowOrg{0, 0};
  QPointF windowExt{1, 1};
  QPointF viewportOrg{0, 0};
  QPointF viewportExt{1, 1};
  QTransform world;  // enhanced metafiles only
  Pen pen;
  Brush brush;
  Font font;
  Palette palette;
  QColor textColor = Qt::black;
  QColor backgroundColor = Qt::white;
  bool opaqueBackground = true;  // background mode OPAQUE (2), else TRANSPARENT (1)
  int textAlign = 0;
  bool windingFill = false;  // polygon fill mode WINDING (2), else ALTERNATE (1)
  int rop2 = 13;             // R2_COPYPEN
  bool clockwiseArcs = false;
  QPointF current{0, 0};
  // In the target's pixels; none: no clipping. Kept as a QRegion (integer
  // rectangles): its set operations stay sound on any input, where path
  // set operations can fail on degenerate geometry.
  std::optional<QRegion> clip;
};

enum class ArcKind { Arc, Chord, Pie, ArcTo };

class Playback {
 public:
  // referenceToTarget maps the reference device's pixels (where the
  // mapping modes land) onto the painter's coordinates; targetBounds is
  // what the painter may draw on there, in the same coordinates.
  Playback(QPainter& painter, const QTransform& referenceToTarget, const QRectF& targetBounds, double pixelsPerMmX,
           double pixelsPerMmY);
  ~Playback();
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  DcState& dc() { return dc_; }

  void saveDc();
  // relative < 0 counts back from the newest saved state; > 0 names one.
  void restoreDc(int which);

  void setMapMode(int mode);
  void setWindowOrg(QPointF origin) { dc_.windowOrg = origin; }
  void setViewportOrg(QPointF origin) { dc_.viewportOrg = origin; }
  void setWindowExt(QPointF extent);
  void setViewportExt(QPointF extent);
  void scaleWindowExt(int xNum, int xDenom, int yNum, int yDenom);
  void scaleViewportExt(int xNum, int xDenom, int yNum, int yDenom);

  // Logical units to the painter's coordinates.
  QTransform logicalToPainter() const;
  // Logical units to the target's pixels (without the painter's own transform).
  QTransform logicalToTarget() const;

  void moveTo(QPointF point);
  void lineTo(QPointF point);
  void polyline(const QPolygonF& points);
  void polylineTo(const QPolygonF& points);
  void polyBezier(const QPolygonF& points, bool fromCurrent);
  void polygon(const QPolygonF& points);
  void polyPolygon(const std::vector<QPolygonF>& polygons);
  void polyPolyline(const std::vector<QPolygonF>& lines);
  void rectangle(QRectF box);
  void roundRect(QRectF box, QSizeF corner);
  void ellipse(QRectF box);
  void arc(ArcKind kind, QRectF box, QPointF start, QPointF end);
  void setPixel(QPointF point, QColor color);

  // reference: where the text starts (logical); dx: advances per character
  // in logical units, or empty; options ETO_*; box in logical units.
  void text(QPointF reference, const QString& string, const std::vector<double>& dx, int options,
            std::optional<QRectF> box);

  // Draws source's part sourceRect onto the logical destination with the
  // raster operation (a ternary ROP code). A null source uses only the brush.
  void transfer(const QImage& source, QRectF sourceRect, QRectF destination, std::uint32_t rop);

  void fillRegion(const QPainterPath& logicalRegion, const Brush& brush);
  void frameRegion(const QPainterPath& logicalRegion, const Brush& brush, QSizeF size);
  void invertRegion(const QPainterPath& logicalRegion);

  // Clipping, with rectangles in logical units or regions in target pixels.
  void intersectClipRect(QRectF box);
  void excludeClipRect(QRectF box);
  void selectClip(std::optional<QRegion> targetRegion, int mode);
  void offsetClip(QPointF logicalOffset);
  // Regions in target pixels from shapes in logical units or in
  // reference-device pixels (enhanced metafile regions).
  QRegion regionFromLogical(const QPainterPath& path) const { return regionFrom(path, logicalToTarget()); }
  QRegion regionFromReference(const QPainterPath& path) const { return regionFrom(path, referenceToTarget_); }
  QPainterPath referenceToLogical(const QPainterPath& path) const {
    return (referenceToTarget_ * logicalToTarget().inverted()).map(path);
  }

  // Paths (enhanced metafiles): drawing between begin and end builds it.
  void beginPath();
  void endPath() { pathOpen_ = false; }
  void abortPath();
  void closeFigure();
  void fillPath(bool fill, bool stroke);
  void selectClipPath(int mode);

 private:
  QRegion regionFrom(const QPainterPath& path, const QTransform& map) const;
  QRegion targetBoundsRegion() const;
  void applyClip();
  void applyRop2();
  QPen qpen() const;
  QBrush qbrush(const Brush& brush) const;
  // Fills and/or strokes a logical path (or adds it to an open path).
  void draw(const QPainterPath& path, bool fill, bool stroke);
  double arcSweep(double startDegrees, double endDegrees) const;

  QPainter& painter_;
  QTransform base_;
  QTransform referenceToTarget_;
  QRectF targetBounds_;
  double pixelsPerMmX_;
  double pixelsPerMmY_;
  DcState dc_;
  std::vector<DcState> saved_;
  bool pathOpen_ = false;
  QPainterPath path_;
};

// A COLORREF (0x00BBGGRR) as a colour.
inline QColor colorFromRef(std::uint32_t ref) {
  return QColor(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF), static_cast<int>((ref >> 16) & 0xFF));
}

}  // namespace platform::metafile
