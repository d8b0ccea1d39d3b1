// The enhanced metafile's records: a 32-bit type, a 32-bit size in bytes
// (a multiple of 4, at least 8), then the parameters; embedded bitmaps are
// found by offsets from the record's start. Objects live at the indices the
// records name; indices with the high bit set are stock objects.
#include "platform/metafile/ByteReader.h"
#include "platform/metafile/EmbeddedDib.h"
#include "platform/metafile/MetafilePlayer.h"
#include "platform/metafile/Playback.h"

#include <algorithm>

namespace platform::metafile {
namespace {

// The high bit marks a stock object; the low bits pick which one in select.
constexpr std::uint32_t kStockObject = 0x80000000u;
// The object table never grows past this, whatever the header claims.
constexpr std::uint32_t kMaxObjects = 65536;

// Plays one enhanced metafile's records on a Playback. run walks the records and sets record_ and
// size_ for each, and the helpers below read the record's parameters relative to record_, bounded
// by size_. Object-creating records fill objects_ at the index they name, and select copies an
// object into the Playback's current DC state. Objects therefore have to be created before they
// are selected.
class EmfPlayer {
 public:
  EmfPlayer(std::span<const std::uint8_t> bytes, const MetafileInfo& info, Playback& playback)
      : in_(bytes), info_(info), play_(playback) {}

  // Returns Completed only on an end-of-file record (type 14). A record with a bad size, or data
  // that runs out first, gives Truncated; everything played before that point stays drawn.
  PlayResult run() {
    std::size_t offset = info_.recordsOffset;
    while (offset < in_.size()) {
      const auto type = in_.u32(offset);
      const auto size = in_.u32(offset + 4);
      // A size must be at least 8, a multiple of 4, and fit in what is left. offset < size() holds
      // here, so the subtraction cannot wrap. Because of this check, offset += size always moves
      // forward.
      if (!type || !size || *size < 8 || (*size % 4) != 0 || *size > in_.size() - offset) return PlayResult::Truncated;
      if (*type == 14) return PlayResult::Completed;  // end of file
      record_ = offset;
      size_ = *size;
      playRecord(*type);
      offset += *size;
    }
    // The data ended before its end-of-file record.
    return PlayResult::Truncated;
  }

 private:
  // True when the current record is at least this many bytes long, counted from its start
  // including type and size.
  bool has(std::size_t bytes) const { return bytes <= size_; }
  // A field beyond the current record reads as 0 instead of failing, so each case only has to
  // check the size for the fields it really needs.
  std::int32_t i32(std::size_t at) const { return at + 4 <= size_ ? in_.i32(record_ + at).value_or(0) : 0; }
  std::uint32_t u32(std::size_t at) const { return at + 4 <= size_ ? in_.u32(record_ + at).value_or(0) : 0; }
  std::int16_t i16(std::size_t at) const { return at + 2 <= size_ ? in_.i16(record_ + at).value_or(0) : 0; }
  float f32(std::size_t at) const { return at + 4 <= size_ ? in_.f32(record_ + at).value_or(0.0f) : 0.0f; }
  QPointF pointAt(std::size_t at) const { return QPointF(i32(at), i32(at + 4)); }
  QRectF boxAt(std::size_t at) const { return QRectF(QPointF(i32(at), i32(at + 4)), QPointF(i32(at + 8), i32(at + 12))); }
  // A block inside the record, by offset and size from the record's start.
  std::span<const std::uint8_t> block(std::uint32_t offset, std::uint32_t count) const {
    // Both checks are against the record's size and the subtraction comes second, so offset+count
    // cannot overflow; the result never reaches into the next record.
    if (offset > size_ || count > size_ - offset) return {};
    return in_.slice(record_ + offset, count);
  }

  // count points from at; 16-bit or 32-bit coordinates.
  QPolygonF points(std::size_t at, std::size_t count, bool small) const {
    QPolygonF polygon;
    const std::size_t each = small ? 4 : 8;
    // Dividing instead of multiplying keeps count*each from overflowing. Example: record size 40,
    // at 28, 32-bit points: (40-28)/8 = 1, so a claimed count of 2 yields an empty polygon.
    if (at > size_ || count > (size_ - at) / each) return polygon;
    polygon.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t p = at + i * each;
      polygon.append(small ? QPointF(i16(p), i16(p + 2)) : QPointF(i32(p), i32(p + 4)));
    }
    return polygon;
  }

  // POLYPOLYGON / POLYPOLYLINE: bounds, polygon count, point count, counts, points.
  std::vector<QPolygonF> polyPoly(bool small) const {
    std::vector<QPolygonF> shapes;
    const std::uint32_t polygons = u32(24);
    const std::uint32_t total = u32(28);
    // The count array must fit, and then all total points after it (514), before any polygon is
    // built.
    if (!has(32) || polygons > (size_ - 32) / 4) return shapes;
    std::size_t at = 32 + std::size_t{polygons} * 4;
    const std::size_t each = small ? 4 : 8;
    if (total > (size_ - at) / each) return shapes;
    std::size_t used = 0;
    for (std::uint32_t i = 0; i < polygons; ++i) {
      const std::uint32_t count = u32(32 + std::size_t{i} * 4);
      // A polygon whose count exceeds the points left stops the list there; used never exceeds
      // total, so total - used does not wrap.
      if (count > total - used) break;
      shapes.push_back(points(at, count, small));
      at += std::size_t{count} * each;
      used += count;
    }
    return shapes;
  }

  // Index 0 is refused, and so is anything from kMaxObjects up, which includes every stock index
  // (high bit set). The table grows on demand, so a record naming index 70000 gets nullptr and
  // creates nothing.
  GdiObject* slot(std::uint32_t index) {
    if (index == 0 || index >= kMaxObjects) return nullptr;
    if (index >= objects_.size()) objects_.resize(index + 1);
    return &objects_[index];
  }

  // Stock indices set a fixed pen, brush, font or palette; other stock numbers do nothing. A table
  // index that is out of range, or a slot that was deleted, matches no alternative and leaves the
  // DC unchanged.
  void select(std::uint32_t index) {
    DcState& dc = play_.dc();
    if (index & kStockObject) {
      switch (index & ~kStockObject) {
        case 0: dc.brush = Brush{BS_SOLID, Qt::white, 0, {}}; break;
        case 1: dc.brush = Brush{BS_SOLID, QColor(192, 192, 192), 0, {}}; break;
        case 2: dc.brush = Brush{BS_SOLID, QColor(128, 128, 128), 0, {}}; break;
        case 3: dc.brush = Brush{BS_SOLID, QColor(64, 64, 64), 0, {}}; break;
        case 4: dc.brush = Brush{BS_SOLID, Qt::black, 0, {}}; break;
        case 5: dc.brush = Brush{BS_NULL, Qt::black, 0, {}}; break;
        case 6: dc.pen = Pen{PS_SOLID, 0, Qt::white}; break;
        case 7: dc.pen = Pen{PS_SOLID, 0, Qt::black}; break;
        case 8: dc.pen = Pen{PS_NULL, 0, Qt::black}; break;
        case 10: case 11: case 12: case 13: case 14: case 16: case 17: dc.font = Font{}; break;
        case 15: dc.palette = Palette{}; break;
        default: break;
      }
      return;
    }
    if (index >= objects_.size()) return;
    const GdiObject& found = objects_[index];
    if (const auto* pen = std::get_if<Pen>(&found)) dc.pen = *pen;
    else if (const auto* brush = std::get_if<Brush>(&found)) dc.brush = *brush;
    else if (const auto* font = std::get_if<Font>(&found)) dc.font = *font;
    else if (const auto* palette = std::get_if<Palette>(&found)) dc.palette = *palette;
  }

  // RGNDATA at `at`, size bytes: a 32-byte header (size, type, rectangle
  // count, ...) and the rectangles, in reference-device pixels.
  std::optional<QPainterPath> region(std::size_t at, std::uint32_t bytes) const {
    // Every rectangle is 16 bytes after the 32-byte header. Example: bytes 64 allows (64-32)/16 =
    // 2 rectangles, and a header claiming 3 gives nullopt.
    if (at > size_ || bytes > size_ - at || bytes < 32) return std::nullopt;
    const std::uint32_t count = u32(at + 8);
    if (count > (bytes - 32) / 16) return std::nullopt;
    QPainterPath path;
    for (std::uint32_t i = 0; i < count; ++i) path.addRect(boxAt(at + 32 + std::size_t{i} * 16).normalized());
    return path;
  }

  // The offsets and sizes count from the record's start. Either block missing or out of range
  // gives a null image. Palette indices resolve against the DC's palette as it is when the record
  // is played.
  QImage bitmap(std::uint32_t offBmi, std::uint32_t cbBmi, std::uint32_t offBits, std::uint32_t cbBits,
                bool paletteIndices, bool* bottomUp = nullptr) const {
    const auto header = block(offBmi, cbBmi);
    const auto bits = block(offBits, cbBits);
    if (header.empty() || bits.empty()) return {};
    return decodeEmbeddedDib(header, bits, paletteIndices, play_.dc().palette.colors, bottomUp);
  }

  void setWorld(int mode) {
    // XFORM: eM11, eM12, eM21, eM22, eDx, eDy.
    const QTransform xform(f32(8), f32(12), f32(16), f32(20), f32(24), f32(28));
    // A singular matrix is ignored, except in mode 1, which resets to identity and does not use
    // it.
    if (!xform.isInvertible() && mode != 1) return;
    QTransform& world = play_.dc().world;
    switch (mode) {
      case 1: world = QTransform(); break;
      // Modes: 1 identity, 2 left-multiply, 3 right-multiply, 4 replace; other modes change
      // nothing.
      case 2: world = xform * world; break;  // left multiply: applies first
      case 3: world = world * xform; break;
      case 4: world = xform; break;
      default: break;
    }
  }

  // Text drawing for 8-bit (wide false) and 16-bit characters. Field offsets: reference point 36,
  // count 44, string offset 48, options 52, clip box 56, dx offset 72.
  void text(bool wide) {
    // bounds, graphics mode, x and y scale, then the text record: reference
    // point, character count, string offset, options, box, dx offset.
    if (!has(76)) return;
    const QPointF reference = pointAt(36);
    const std::uint32_t count = u32(44);
    const std::uint32_t offString = u32(48);
    const int options = static_cast<int>(u32(52));
    const QRectF box = boxAt(56);
    const std::uint32_t offDx = u32(72);
    // A count larger than the record cannot fit in it anyway, and bounding it this way keeps
    // count*2 and count*4 within 32 bits.
    if (count > size_) return;
    const auto chars = block(offString, count * (wide ? 2u : 1u));
    QString string;
    // If the characters do not fit in the record, the string is drawn empty instead of the record
    // being dropped.
    if (!chars.empty()) {
      if (wide) {
        string.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) string[i] = QChar(static_cast<char16_t>(chars[i * 2] | (chars[i * 2 + 1] << 8)));
      } else {
        string = QString::fromLatin1(reinterpret_cast<const char*>(chars.data()), count);
      }
    }
    std::vector<double> dx;
    // Spacing values are used only when the whole array fits; otherwise dx stays empty for
    // Playback to handle.
    if (offDx && !block(offDx, count * 4).empty())
      for (std::uint32_t i = 0; i < count; ++i) dx.push_back(i32(offDx + std::size_t{i} * 4));
    // A box with zero width or height counts as no box.
    const bool hasBox = box.width() != 0 && box.height() != 0;
    play_.text(reference, string, dx, options, hasBox ? std::optional<QRectF>(box) : std::nullopt);
  }

  // Dispatches on the record type. Every case checks that the record is long enough for its fields
  // before using them. Unknown types are skipped, and the walk goes on.
  void playRecord(std::uint32_t type) {
    DcState& dc = play_.dc();
    switch (type) {
      case 9: if (has(16)) play_.setWindowExt(pointAt(8)); break;
      case 10: if (has(16)) play_.setWindowOrg(pointAt(8)); break;
      case 11: if (has(16)) play_.setViewportExt(pointAt(8)); break;
      case 12: if (has(16)) play_.setViewportOrg(pointAt(8)); break;
      case 17: if (has(12)) play_.setMapMode(i32(8)); break;
      // Background mode 2 means opaque, and polygon fill mode 2 means winding (629).
      case 18: if (has(12)) dc.opaqueBackground = u32(8) == 2; break;
      case 19: if (has(12)) dc.windingFill = u32(8) == 2; break;
      case 20: if (has(12)) dc.rop2 = i32(8); break;
      case 22: if (has(12)) dc.textAlign = i32(8); break;
      case 24: if (has(12)) dc.textColor = colorFromRef(u32(8)); break;
      case 25: if (has(12)) dc.backgroundColor = colorFromRef(u32(8)); break;
      case 26: if (has(16)) play_.offsetClip(pointAt(8)); break;
      case 27: if (has(16)) play_.moveTo(pointAt(8)); break;
      case 29: if (has(24)) play_.excludeClipRect(boxAt(8)); break;
      case 30: if (has(24)) play_.intersectClipRect(boxAt(8)); break;
      case 31: if (has(24)) play_.scaleViewportExt(i32(8), i32(12), i32(16), i32(20)); break;
      case 32: if (has(24)) play_.scaleWindowExt(i32(8), i32(12), i32(16), i32(20)); break;
      case 33: play_.saveDc(); break;
      case 34: if (has(12)) play_.restoreDc(i32(8)); break;
      case 35: if (has(32)) setWorld(4); break;
      case 36: if (has(36)) setWorld(i32(32)); break;
      case 37: if (has(12)) select(u32(8)); break;
      // Only the x part of the width at 16 is used.
      case 38:  // CREATEPEN: index, style, width (x, y), colour
        if (has(28))
          if (GdiObject* target = slot(u32(8))) *target = Pen{i32(12), static_cast<double>(i32(16)), colorFromRef(u32(24))};
        break;
      case 95:  // EXTCREATEPEN: index, bitmap offsets and sizes, style, width, brush style, colour
        if (has(44))
          if (GdiObject* target = slot(u32(8))) {
            const int style = i32(28);
            // Geometric pens (type bits 0x00010000) have a real width.
            *target = Pen{style & 0x0F, static_cast<double>(u32(32)), colorFromRef(u32(40))};
          }
        break;
      case 39:  // CREATEBRUSHINDIRECT: index, style, colour, hatch
        if (has(24))
          if (GdiObject* target = slot(u32(8))) {
            Brush brush{i32(12), colorFromRef(u32(16)), i32(20), {}};
            // Any style other than solid, null or hatched is treated as solid, so pattern styles
            // without a bitmap still paint.
            if (brush.style != BS_SOLID && brush.style != BS_NULL && brush.style != BS_HATCHED) brush.style = BS_SOLID;
            *target = brush;
          }
        break;
      case 93:  // CREATEMONOBRUSH
      case 94:  // CREATEDIBPATTERNBRUSHPT: index, usage, bitmap offsets and sizes
        if (has(32))
          if (GdiObject* target = slot(u32(8))) {
            Brush brush;
            brush.style = BS_DIBPATTERNPT;
            // Usage 1 means the colour table holds palette indices. A failed decode leaves a null
            // pattern inside a pattern brush.
            brush.pattern = bitmap(u32(16), u32(20), u32(24), u32(28), u32(12) == 1);
            if (type == 93 && !brush.pattern.isNull()) {
              // A monochrome brush paints in the text and background colours.
              QImage mono = brush.pattern;
              for (int y = 0; y < mono.height(); ++y)
                for (int x = 0; x < mono.width(); ++x)
                  mono.setPixel(x, y, qGray(mono.pixel(x, y)) < 128 ? dc.textColor.rgb() : dc.backgroundColor.rgb());
              brush.pattern = mono;
            }
            *target = brush;
          }
        break;
      case 82:  // EXTCREATEFONTINDIRECTW: index, LOGFONTW
        // 12 bytes of index and header plus the 92-byte LOGFONTW, so the flag bytes at 32 and the
        // face name at 40 are always present.
        if (has(12 + 92))
          if (GdiObject* target = slot(u32(8))) {
            Font font;
            font.height = i32(12);
            font.escapement = i32(20);
            font.weight = i32(28);
            const auto flags = block(32, 3);
            font.italic = flags[0] != 0;
            font.underline = flags[1] != 0;
            font.strikeOut = flags[2] != 0;
            const auto face = block(40, 64);
            // The face name ends at the first NUL or after 32 characters.
            for (std::size_t i = 0; i + 1 < face.size(); i += 2) {
              const char16_t c = static_cast<char16_t>(face[i] | (face[i + 1] << 8));
              if (!c) break;
              font.face.append(QChar(c));
            }
            *target = font;
          }
        break;
      case 49:  // CREATEPALETTE: index, version, count, entries (r, g, b, flags)
        if (has(16))
          if (GdiObject* target = slot(u32(8))) {
            Palette palette;
            // The 16-bit count is read as unsigned, and the entries are clamped to what the record
            // holds, so a count too large keeps the entries that are there.
            const std::size_t count = static_cast<std::uint16_t>(i16(14));
            const auto entries = block(16, static_cast<std::uint32_t>(std::min<std::size_t>(count * 4, size_ - 16)));
            // A trailing incomplete entry is dropped.
            for (std::size_t i = 0; i + 3 < entries.size(); i += 4)
              palette.colors.push_back(qRgb(entries[i], entries[i + 1], entries[i + 2]));
            *target = palette;
          }
        break;
      case 48: if (has(12)) select(u32(8)); break;
      case 40:
        // Deleting clears the slot, so a later select of that index leaves the DC unchanged.
        if (has(12) && u32(8) < objects_.size()) objects_[u32(8)] = std::monostate{};
        break;

      // Poly records: bounds at 8, count at 24, points from 28. Types 85 to 91 are the same shapes
      // with 16-bit points.
      case 2: play_.polyBezier(points(28, u32(24), false), false); break;
      case 3: play_.polygon(points(28, u32(24), false)); break;
      case 4: play_.polyline(points(28, u32(24), false)); break;
      case 5: play_.polyBezier(points(28, u32(24), false), true); break;
      case 6: play_.polylineTo(points(28, u32(24), false)); break;
      case 7: play_.polyPolyline(polyPoly(false)); break;
      case 8: play_.polyPolygon(polyPoly(false)); break;
      case 85: play_.polyBezier(points(28, u32(24), true), false); break;
      case 86: play_.polygon(points(28, u32(24), true)); break;
      case 87: play_.polyline(points(28, u32(24), true)); break;
      case 88: play_.polyBezier(points(28, u32(24), true), true); break;
      case 89: play_.polylineTo(points(28, u32(24), true)); break;
      case 90: play_.polyPolyline(polyPoly(true)); break;
      case 91: play_.polyPolygon(polyPoly(true)); break;
      case 54: if (has(16)) play_.lineTo(pointAt(8)); break;
      case 42: if (has(24)) play_.ellipse(boxAt(8)); break;
      case 43: if (has(24)) play_.rectangle(boxAt(8)); break;
      case 44: if (has(32)) play_.roundRect(boxAt(8), QSizeF(i32(24), i32(28))); break;
      case 45: case 46: case 47: case 55:
        if (has(40)) {
          const ArcKind kind = type == 45 ? ArcKind::Arc : type == 46 ? ArcKind::Chord : type == 47 ? ArcKind::Pie : ArcKind::ArcTo;
          // The box is followed by the start point at 24 and the end point at 32.
          play_.arc(kind, boxAt(8), pointAt(24), pointAt(32));
        }
        break;
      case 57: if (has(12)) dc.clockwiseArcs = u32(8) == 2; break;
      case 15: if (has(20)) play_.setPixel(pointAt(8), colorFromRef(u32(16))); break;

      case 59: play_.beginPath(); break;
      case 60: play_.endPath(); break;
      case 61: play_.closeFigure(); break;
      case 62: play_.fillPath(true, false); break;
      case 63: play_.fillPath(true, true); break;
      case 64: play_.fillPath(false, true); break;
      case 67: if (has(12)) play_.selectClipPath(i32(8)); break;
      case 68: play_.abortPath(); break;

      case 83: text(false); break;
      case 84: text(true); break;

      case 75: {  // EXTSELECTCLIPRGN: data size, mode, region
        if (!has(16)) break;
        const std::uint32_t bytes = u32(8);
        const int mode = i32(12);
        // A zero-size region goes to selectClip with no region, still carrying the mode.
        if (bytes == 0) play_.selectClip(std::nullopt, mode);
        else if (auto path = region(16, bytes)) play_.selectClip(play_.regionFromReference(*path), mode);
        break;
      }
      case 71: {  // FILLRGN: bounds, data size, brush index, region
        if (!has(32)) break;
        const std::uint32_t index = u32(28);
        // The region follows the bounds, size and brush index, at 32.
        auto path = region(32, u32(24));
        if (!path) break;
        Brush brush = dc.brush;
        if (index < objects_.size())
          if (const auto* found = std::get_if<Brush>(&objects_[index])) brush = *found;
        play_.fillRegion(play_.referenceToLogical(*path), brush);
        break;
      }
      case 76:  // BITBLT
      case 77: {  // STRETCHBLT
        if (!has(100)) break;
        const QRectF destination(i32(24), i32(28), i32(32), i32(36));
        const std::uint32_t rop = u32(40);
        // A zero header size means no bitmap, so the transfer gets a null image and only the
        // raster op.
        const QImage image = u32(88) ? bitmap(u32(84), u32(88), u32(92), u32(96), u32(80) == 1) : QImage();
        QSizeF sourceSize = destination.size();
        // BITBLT has no source size, so the source is the destination's size; STRETCHBLT reads its
        // own at 100.
        if (type == 77 && has(108)) sourceSize = QSizeF(i32(100), i32(104));
        play_.transfer(image, QRectF(QPointF(i32(44), i32(48)), sourceSize), destination, rop);
        break;
      }
      case 81: {  // STRETCHDIBITS
        if (!has(80)) break;
        bool bottomUp = false;
        const QImage image = bitmap(u32(48), u32(52), u32(56), u32(60), u32(64) == 1, &bottomUp);
        const std::int64_t ySrc = i32(36), cySrc = i32(44);
        // The source y of a bottom-up bitmap counts from its last row (in 64
        // bits: the record's numbers are anyone's and may be extreme).
        const double top = static_cast<double>(bottomUp && !image.isNull() ? image.height() - ySrc - cySrc : ySrc);
        play_.transfer(image, QRectF(i32(32), top, i32(40), static_cast<double>(cySrc)), QRectF(i32(24), i32(28), i32(72), i32(76)), u32(68));
        break;
      }
      default: break;  // comments, colour management and the rest draw nothing here
    }
  }

  ByteReader in_;
  const MetafileInfo& info_;
  Playback& play_;
  std::vector<GdiObject> objects_;
  std::size_t record_ = 0;
  std::size_t size_ = 0;
};

}  // namespace

// A frame with zero or negative size is refused before it can be divided by below.
PlayResult playEmfRecords(std::span<const std::uint8_t> bytes, const MetafileInfo& info, QPainter& painter,
                          const QRectF& target) {
  if (info.frameWidth <= 0 || info.frameHeight <= 0) return PlayResult::NotMetafile;
  // The frame on the reference device lands on the target.
  const double sx = target.width() / info.frameWidth, sy = target.height() / info.frameHeight;
  // Maps the reference frame onto target. Example: frame left 100, width 1000, target x 0, width
  // 500: sx 0.5, dx -50, so reference x 100 lands at 0 and x 1100 at 500.
  const QTransform referenceToTarget(sx, 0, 0, sy, target.x() - info.frameLeft * sx, target.y() - info.frameTop * sy);
  Playback playback(painter, referenceToTarget, target, info.devicePixelsPerMmX, info.devicePixelsPerMmY);
  return EmfPlayer(bytes, info, playback).run();
}

}  // namespace platform::metafile
