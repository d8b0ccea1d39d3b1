// The Windows metafile's records: a 32-bit size in 16-bit words, a 16-bit
// function number, then 16-bit parameters, most of them in reverse order
// (y before x, bottom-right before top-left). Objects take the lowest free
// slot of the object table when created.
#include "platform/metafile/ByteReader.h"
#include "platform/metafile/EmbeddedDib.h"
#include "platform/metafile/MetafilePlayer.h"
#include "platform/metafile/Playback.h"

#include <algorithm>

namespace platform::metafile {
namespace {

// Slots beyond this are refused: the header's object count is a 16-bit number.
constexpr std::size_t kMaxObjects = 65535;

class WmfPlayer {
 public:
  WmfPlayer(std::span<const std::uint8_t> bytes, const MetafileInfo& info, Playback& playback)
      : in_(bytes), info_(info), play_(playback) {}

  PlayResult run() {
    std::size_t offset = info_.recordsOffset;
    while (offset < in_.size()) {
      const auto words = in_.u32(offset);
      const auto function = in_.u16(offset + 4);
      if (!words || !function) return PlayResult::Truncated;
      if (*words < 3 || *words > (in_.size() - offset) / 2) return PlayResult::Truncated;
      if (*function == 0x0000) return PlayResult::Completed;  // end of file
      record_ = offset + 6;
      params_ = (static_cast<std::size_t>(*words) - 3) * 2;
      playRecord(*function);
      offset += static_cast<std::size_t>(*words) * 2;
    }
    // The data ended before its end-of-file record.
    return PlayResult::Truncated;
  }

 private:
  // Parameter word i of the current record; 0 past its end (callers check
  // has() before reading what they need).
  bool has(std::size_t wordCount) const { return wordCount * 2 <= params_; }
  int w(std::size_t i) const { return i * 2 + 2 <= params_ ? in_.i16(record_ + i * 2).value_or(0) : 0; }
  unsigned uw(std::size_t i) const { return i * 2 + 2 <= params_ ? in_.u16(record_ + i * 2).value_or(0) : 0; }
  std::uint32_t dw(std::size_t i) const { return uw(i) | (static_cast<std::uint32_t>(uw(i + 1)) << 16); }
  std::span<const std::uint8_t> bytesFrom(std::size_t byteOffset) const {
    if (byteOffset > params_) return {};
    return in_.slice(record_ + byteOffset, params_ - byteOffset);
  }
  QPointF point(std::size_t yIndex) const { return QPointF(w(yIndex + 1), w(yIndex)); }
  // Four words bottom, right, top, left from index i.
  QRectF box(std::size_t i) const { return QRectF(QPointF(w(i + 3), w(i + 2)), QPointF(w(i + 1), w(i))); }

  QPolygonF points(std::size_t firstWord, std::size_t count) const {
    QPolygonF polygon;
    if (!has(firstWord + count * 2)) return polygon;
    polygon.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i) polygon.append(QPointF(w(firstWord + 2 * i), w(firstWord + 2 * i + 1)));
    return polygon;
  }

  void addObject(GdiObject object) {
    for (auto& slot : objects_)
      if (std::holds_alternative<std::monostate>(slot)) {
        slot = std::move(object);
        return;
      }
    if (objects_.size() < kMaxObjects) objects_.push_back(std::move(object));
  }
  const GdiObject* object(unsigned index) const {
    if (index >= objects_.size() || std::holds_alternative<std::monostate>(objects_[index])) return nullptr;
    return &objects_[index];
  }
  std::optional<QPainterPath> regionAt(unsigned index) const {
    if (const GdiObject* found = object(index))
      if (const auto* region = std::get_if<Region>(found)) return region->path;
    return std::nullopt;
  }
  std::optional<Brush> brushAt(unsigned index) const {
    if (const GdiObject* found = object(index))
      if (const auto* brush = std::get_if<Brush>(found)) return *brush;
    return std::nullopt;
  }

  Region readRegion() const {
    // nextInChain, objectType, objectCount (2 words), regionSize, scanCount,
    // maxScan, bounding box (4 words), then the scans: count, top, bottom,
    // count / 2 pairs of left and right, count again.
    Region region;
    const unsigned scans = uw(5);
    std::size_t at = 11;
    for (unsigned s = 0; s < scans; ++s) {
      if (!has(at + 3)) break;
      const unsigned count = uw(at);
      const int top = w(at + 1), bottom = w(at + 2);
      if (!has(at + 3 + count + 1)) break;
      for (unsigned pair = 0; pair + 1 < count; pair += 2) {
        const int left = w(at + 3 + pair), right = w(at + 3 + pair + 1);
        region.path.addRect(QRectF(QPointF(left, top), QPointF(right, bottom)).normalized());
      }
      at += 3 + count + 1;
    }
    return region;
  }

  QString ansi(std::span<const std::uint8_t> bytes, std::size_t count) const {
    count = std::min(count, bytes.size());
    return QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(count));
  }

  void textOut() {
    if (!has(1)) return;
    const std::size_t count = uw(0);
    const std::size_t padded = (count + 1) & ~std::size_t{1};
    if (!has(1 + padded / 2 + 2)) return;
    const std::size_t after = 1 + padded / 2;
    play_.text(QPointF(w(after + 1), w(after)), ansi(bytesFrom(2), count), {}, 0, std::nullopt);
  }

  void extTextOut() {
    if (!has(4)) return;
    const QPointF reference(w(1), w(0));
    const std::size_t count = uw(2);
    const int options = static_cast<int>(uw(3));
    std::size_t at = 8;  // bytes
    std::optional<QRectF> rect;
    if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
      if (!has(8)) return;
      rect = QRectF(QPointF(w(4), w(5)), QPointF(w(6), w(7)));
      at += 8;
    }
    const std::size_t padded = (count + 1) & ~std::size_t{1};
    if (at + padded > params_) {
      play_.text(reference, QString(), {}, options, rect);  // the box alone
      return;
    }
    const QString string = ansi(bytesFrom(at), count);
    std::vector<double> dx;
    if (at + padded + count * 2 <= params_)
      for (std::size_t i = 0; i < count; ++i) dx.push_back(w((at + padded) / 2 + i));
    play_.text(reference, string, dx, options, rect);
  }

  std::vector<QRgb> paletteColors() const { return play_.dc().palette.colors; }

  void playRecord(unsigned function) {
    DcState& dc = play_.dc();
    switch (function) {
      case 0x001E: play_.saveDc(); break;
      case 0x0127: if (has(1)) play_.restoreDc(w(0)); break;
      case 0x0103: if (has(1)) play_.setMapMode(w(0)); break;
      case 0x020B: if (has(2)) play_.setWindowOrg(point(0)); break;
      case 0x020C: if (has(2)) play_.setWindowExt(point(0)); break;
      case 0x020D: if (has(2)) play_.setViewportOrg(point(0)); break;
      case 0x020E: if (has(2)) play_.setViewportExt(point(0)); break;
      case 0x020F: if (has(2)) play_.setWindowOrg(dc.windowOrg + point(0)); break;
      case 0x0211: if (has(2)) play_.setViewportOrg(dc.viewportOrg + point(0)); break;
      case 0x0410: if (has(4)) play_.scaleWindowExt(w(3), w(2), w(1), w(0)); break;
      case 0x0412: if (has(4)) play_.scaleViewportExt(w(3), w(2), w(1), w(0)); break;
      case 0x0201: if (has(2)) dc.backgroundColor = colorFromRef(dw(0)); break;
      case 0x0209: if (has(2)) dc.textColor = colorFromRef(dw(0)); break;
      case 0x0102: if (has(1)) dc.opaqueBackground = uw(0) == 2; break;
      case 0x012E: if (has(1)) dc.textAlign = static_cast<int>(uw(0)); break;
      case 0x0106: if (has(1)) dc.windingFill = uw(0) == 2; break;
      case 0x0104: if (has(1)) dc.rop2 = static_cast<int>(uw(0)); break;
      case 0x0107: break;  // stretch mode: transfers always take the nearest pixel

      case 0x02FA:  // CREATEPENINDIRECT: style, width (x, y), colour
        if (has(5)) addObject(Pen{static_cast<int>(uw(0)), static_cast<double>(w(1)), colorFromRef(dw(3))});
        else addObject(Pen{});
        break;
      case 0x02FC: {  // CREATEBRUSHINDIRECT: style, colour, hatch
        Brush brush;
        if (has(4)) {
          brush.style = static_cast<int>(uw(0));
          brush.color = colorFromRef(dw(1));
          brush.hatch = static_cast<int>(uw(3));
        }
        if (brush.style != BS_SOLID && brush.style != BS_NULL && brush.style != BS_HATCHED) brush.style = BS_SOLID;
        addObject(brush);
        break;
      }
      case 0x0142: {  // DIBCREATEPATTERNBRUSH: style, colour usage, packed DIB
        Brush brush;
        brush.style = BS_DIBPATTERNPT;
        if (has(2)) brush.pattern = decodePackedDib(bytesFrom(4), uw(1) == 1, paletteColors());
        addObject(brush);
        break;
      }
      case 0x01F9: {  // CREATEPATTERNBRUSH with a device-dependent bitmap: takes a slot
        Brush brush;
        brush.color = Qt::black;
        addObject(brush);
        break;
      }
      case 0x02FB: {  // CREATEFONTINDIRECT
        Font font;
        if (has(9)) {
          font.height = w(0);
          font.escapement = w(2);
          font.weight = w(4);
          const auto flags = bytesFrom(10);
          if (flags.size() >= 3) {
            font.italic = flags[0] != 0;
            font.underline = flags[1] != 0;
            font.strikeOut = flags[2] != 0;
          }
          const auto face = bytesFrom(18);
          std::size_t length = 0;
          while (length < face.size() && length < 32 && face[length] != 0) ++length;
          font.face = ansi(face, length);
        }
        addObject(font);
        break;
      }
      case 0x00F7: {  // CREATEPALETTE: start, count, entries (r, g, b, flags)
        Palette palette;
        if (has(2)) {
          const std::size_t count = uw(1);
          const auto entries = bytesFrom(4);
          for (std::size_t i = 0; i < count && i * 4 + 3 < entries.size(); ++i)
            palette.colors.push_back(qRgb(entries[i * 4], entries[i * 4 + 1], entries[i * 4 + 2]));
        }
        addObject(palette);
        break;
      }
      case 0x06FF: addObject(readRegion()); break;
      case 0x012D: {  // SELECTOBJECT
        if (!has(1)) break;
        const GdiObject* found = object(uw(0));
        if (!found) break;
        if (const auto* pen = std::get_if<Pen>(found)) dc.pen = *pen;
        else if (const auto* brush = std::get_if<Brush>(found)) dc.brush = *brush;
        else if (const auto* font = std::get_if<Font>(found)) dc.font = *font;
        else if (const auto* region = std::get_if<Region>(found))
          play_.selectClip(play_.regionFromLogical(region->path), RGN_COPY);
        break;
      }
      case 0x0234:  // SELECTPALETTE
        if (has(1))
          if (const GdiObject* found = object(uw(0)))
            if (const auto* palette = std::get_if<Palette>(found)) dc.palette = *palette;
        break;
      case 0x0035: break;  // REALIZEPALETTE: colours are exact here
      case 0x01F0:         // DELETEOBJECT: the selected copy stays in use
        if (has(1) && uw(0) < objects_.size()) objects_[uw(0)] = std::monostate{};
        break;

      case 0x0214: if (has(2)) play_.moveTo(point(0)); break;
      case 0x0213: if (has(2)) play_.lineTo(point(0)); break;
      case 0x0325: if (has(1)) play_.polyline(points(1, uw(0))); break;
      case 0x0324: if (has(1)) play_.polygon(points(1, uw(0))); break;
      case 0x0538: {  // POLYPOLYGON: count, point counts, points
        if (!has(1)) break;
        const std::size_t polygons = uw(0);
        if (!has(1 + polygons)) break;
        std::vector<QPolygonF> shapes;
        std::size_t at = 1 + polygons;
        for (std::size_t i = 0; i < polygons; ++i) {
          const std::size_t count = uw(1 + i);
          if (!has(at + count * 2)) break;
          shapes.push_back(points(at, count));
          at += count * 2;
        }
        play_.polyPolygon(shapes);
        break;
      }
      case 0x041B: if (has(4)) play_.rectangle(box(0)); break;
      case 0x061C: if (has(6)) play_.roundRect(box(2), QSizeF(w(1), w(0))); break;
      case 0x0418: if (has(4)) play_.ellipse(box(0)); break;
      case 0x0817:
      case 0x0830:
      case 0x081A:
        if (has(8)) {
          const ArcKind kind = function == 0x0817 ? ArcKind::Arc : function == 0x0830 ? ArcKind::Chord : ArcKind::Pie;
          play_.arc(kind, box(4), point(2), point(0));
        }
        break;
      case 0x041F: if (has(4)) play_.setPixel(point(2), colorFromRef(dw(0))); break;

      case 0x0521: textOut(); break;
      case 0x0A32: extTextOut(); break;

      case 0x061D:  // PATBLT: rop, height, width, y, x
        if (has(6)) play_.transfer(QImage(), {}, QRectF(w(5), w(4), w(3), w(2)), dw(0));
        break;
      case 0x0940: {  // DIBBITBLT: rop, ySrc, xSrc, height, width, yDest, xDest, DIB
        // Without a bitmap the record keeps a reserved word before the size.
        if (params_ <= 18) {
          if (has(9)) play_.transfer(QImage(), {}, QRectF(w(8), w(7), w(6), w(5)), dw(0));
          break;
        }
        const QImage image = decodePackedDib(bytesFrom(16));
        play_.transfer(image, QRectF(w(3), w(2), w(5), w(4)), QRectF(w(7), w(6), w(5), w(4)), dw(0));
        break;
      }
      case 0x0B41: {  // DIBSTRETCHBLT: rop, srcH, srcW, ySrc, xSrc, destH, destW, yDest, xDest, DIB
        if (params_ <= 22) {
          if (has(11)) play_.transfer(QImage(), {}, QRectF(w(10), w(9), w(8), w(7)), dw(0));
          break;
        }
        const QImage image = decodePackedDib(bytesFrom(20));
        play_.transfer(image, QRectF(w(5), w(4), w(3), w(2)), QRectF(w(9), w(8), w(7), w(6)), dw(0));
        break;
      }
      case 0x0F43: {  // STRETCHDIB: rop, usage, srcH, srcW, ySrc, xSrc, destH, destW, yDest, xDest, DIB
        if (!has(11)) break;
        bool bottomUp = false;
        const QImage image = decodePackedDib(bytesFrom(22), uw(2) == 1, paletteColors(), &bottomUp);
        // The source y of a bottom-up bitmap counts from its last row.
        const int srcHeight = w(3);
        const int ySrc = bottomUp ? image.height() - w(5) - srcHeight : w(5);
        play_.transfer(image, QRectF(w(6), ySrc, w(4), srcHeight), QRectF(w(10), w(9), w(8), w(7)), dw(0));
        break;
      }

      case 0x0416: if (has(4)) play_.intersectClipRect(box(0)); break;
      case 0x0415: if (has(4)) play_.excludeClipRect(box(0)); break;
      case 0x012C:  // SELECTCLIPREGION: a region, or none to clip nothing
        if (has(1)) {
          if (const auto region = regionAt(uw(0))) play_.selectClip(play_.regionFromLogical(*region), RGN_COPY);
          else play_.selectClip(std::nullopt, RGN_COPY);
        }
        break;
      case 0x0220: if (has(2)) play_.offsetClip(point(0)); break;
      case 0x0228:  // FILLREGION: region, brush
        if (has(2))
          if (const auto region = regionAt(uw(0)))
            if (const auto brush = brushAt(uw(1))) play_.fillRegion(*region, *brush);
        break;
      case 0x012B:  // PAINTREGION: region, with the selected brush
        if (has(1))
          if (const auto region = regionAt(uw(0))) play_.fillRegion(*region, dc.brush);
        break;
      case 0x0429:  // FRAMEREGION: region, brush, height, width
        if (has(4))
          if (const auto region = regionAt(uw(0)))
            if (const auto brush = brushAt(uw(1))) play_.frameRegion(*region, *brush, QSizeF(w(3), w(2)));
        break;
      case 0x012A:
        if (has(1))
          if (const auto region = regionAt(uw(0))) play_.invertRegion(*region);
        break;
      default: break;  // escapes, palette animation and the rest draw nothing here
    }
  }

  ByteReader in_;
  const MetafileInfo& info_;
  Playback& play_;
  std::vector<GdiObject> objects_;
  std::size_t record_ = 0;
  std::size_t params_ = 0;
};

}  // namespace

PlayResult playWmfRecords(std::span<const std::uint8_t> bytes, const MetafileInfo& info, QPainter& painter,
                          const QRectF& target) {
  if (info.frameWidth <= 0 || info.frameHeight <= 0) return PlayResult::NotMetafile;
  // The reference device shows the picture's box at 96 dots per inch; the
  // target gets that, scaled.
  const QTransform referenceToTarget(target.width() / info.frameWidth, 0, 0, target.height() / info.frameHeight,
                                     target.x(), target.y());
  const double pixelsPerMm = kScreenDotsPerInch / 25.4;
  Playback playback(painter, referenceToTarget, target, pixelsPerMm, pixelsPerMm);
  // As a picture is drawn: the box's logical units stretched over it.
  playback.setMapMode(MM_ANISOTROPIC);
  playback.setWindowOrg(QPointF(info.left, info.top));
  playback.setWindowExt(QPointF(info.right - info.left, info.bottom - info.top));
  playback.setViewportOrg(QPointF(0, 0));
  playback.setViewportExt(QPointF(info.frameWidth, info.frameHeight));
  return WmfPlayer(bytes, info, playback).run();
}

}  // namespace platform::metafile
