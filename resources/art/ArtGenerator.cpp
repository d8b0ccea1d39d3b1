// Draws Velmora's art: the settings window's logo (128 x 128, soft partly
// transparent edges), the three latency icons, the tray control's design
// icon and the application icon. The PNG/ICO files beside this source are
// its output and are committed; run `velmora-artgen DIR` to redraw them
// (with QT_QPA_PLATFORM=offscreen where there is no display), then
// `python3 make_frmmain.py` in resources/forms to put the logo into the
// settings window's design data.
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

QImage canvas(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

// The application icon: a pulse line across a rounded square, the program
// watches a signal. Drawn at 128 and scaled down for the icon files.
QImage drawAppMark() {
  const int size = 128;
  QImage image = canvas(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  // Soft halo: a radial fade that leaves the outer pixels partly transparent.
  QRadialGradient halo(QPointF(64, 66), 64);
  halo.setColorAt(0.0, QColor(20, 120, 160, 150));
  halo.setColorAt(0.78, QColor(20, 120, 160, 70));
  halo.setColorAt(1.0, QColor(20, 120, 160, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(halo);
  p.drawEllipse(QRectF(0, 2, 128, 128));

  // The tile.
  QLinearGradient tile(QPointF(20, 16), QPointF(108, 112));
  tile.setColorAt(0.0, QColor(38, 198, 170));
  tile.setColorAt(1.0, QColor(22, 84, 150));
  p.setBrush(tile);
  p.drawRoundedRect(QRectF(16, 16, 96, 96), 24, 24);

  // Gloss on the upper half.
  QLinearGradient gloss(QPointF(0, 16), QPointF(0, 64));
  gloss.setColorAt(0.0, QColor(255, 255, 255, 90));
  gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
  p.setBrush(gloss);
  p.drawRoundedRect(QRectF(20, 19, 88, 44), 20, 20);

  // The pulse.
  QPainterPath pulse;
  pulse.moveTo(26, 70);
  pulse.lineTo(46, 70);
  pulse.lineTo(54, 52);
  pulse.lineTo(64, 88);
  pulse.lineTo(73, 40);
  pulse.lineTo(81, 70);
  pulse.lineTo(102, 70);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0, 40, 60, 90), 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.translate(1.5, 2.5);
  p.drawPath(pulse);
  p.translate(-1.5, -2.5);
  p.setPen(QPen(QColor(255, 255, 255), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(pulse);

  // The echo: a dot where the pulse lands.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 214, 90));
  p.drawEllipse(QPointF(102, 70), 6, 6);
  return image;
}

// The settings window shows the logo in a 128 x 128 control at 3630, 240
// twips, and its tray-icon legend starts at 2760 twips, left of the control:
// the legend's text runs into the upper part of the logo's square, drawn
// over by the logo (the control comes after the labels). These are the
// design's places (resources/forms/make_frmmain.py); 15 twips to a pixel.
constexpr int kTwipsPerPixel = 15;
constexpr int kLogoSize = 128;
constexpr int kLogoLeftTwips = 3630;
constexpr int kLogoTopTwips = 240;

struct LegendLine {
  const char* text;
  int leftTwips;
  int topTwips;
  bool underline;
};
constexpr LegendLine kLegend[] = {
    {"Tray Icon Definitions:", 2760, 90, true},
    {"- Pings 300ms or higher.", 3030, 330, false},
    {"- Pings 150ms to 299ms.", 3030, 600, false},
    {"- Pings 149ms or lower.", 3030, 870, false},
};

// The window's font (Verdana 6.75 pt bold), resolved the way the window
// resolves it: through the font database, so a machine without Verdana
// measures the font it falls back to.
QFont legendFont() {
  QFont font(QStringLiteral("Verdana"));
  font.setPointSizeF(6.75);
  font.setBold(true);
  return font;
}

// Room for a font wider and taller than the one measured here: real Verdana,
// another fallback, or a display at 120 dots per inch (fonts grow by 1.25
// while the twips-to-pixel step stays 15).
constexpr double kWiderFont = 1.3;
// Antialiased glyph edges reach a pixel beyond the measured outline.
constexpr int kInkBleed = 1;

// The part of the logo's square the legend's text can occupy, in the logo's
// pixels. Each label sizes itself to its text and keeps its top-left corner,
// so a bigger font grows it to the right and downwards.
QRegion legendArea() {
  const QFont font = legendFont();
  QRegion area;
  for (const LegendLine& line : kLegend) {
    QFont lineFont = font;
    lineFont.setUnderline(line.underline);
    const QFontMetricsF metrics(lineFont);
    const QString text = QString::fromLatin1(line.text);
    // The label's box (advance by line height) and the glyphs' ink, which
    // can overhang the advance; both from the top-left of the label.
    QRectF box(0, 0, metrics.horizontalAdvance(text), metrics.height());
    box |= metrics.boundingRect(text).translated(0, metrics.ascent());
    const QRectF grown(box.left(), box.top(), box.right() * kWiderFont - box.left(),
                       box.bottom() * kWiderFont - box.top());
    const double left = line.leftTwips / kTwipsPerPixel - kLogoLeftTwips / kTwipsPerPixel;
    const double top = line.topTwips / kTwipsPerPixel - kLogoTopTwips / kTwipsPerPixel;
    const QRectF placed = grown.translated(left, top);
    area |= QRect(QPoint(static_cast<int>(std::floor(placed.left())) - kInkBleed,
                         static_cast<int>(std::floor(placed.top())) - kInkBleed),
                  QPoint(static_cast<int>(std::ceil(placed.right())) + kInkBleed,
                         static_cast<int>(std::ceil(placed.bottom())) + kInkBleed));
  }
  return area & QRect(0, 0, kLogoSize, kLogoSize);
}

// The settings window's logo: the application's mark as a wide badge in the
// band of the square below the legend; everything the legend can reach stays
// fully transparent so the legend reads over it.
QImage drawLogo(const QRegion& legend, int bandTop) {
  QImage image = canvas(kLogoSize);
  const QRectF band(0, bandTop, kLogoSize, kLogoSize - bandTop);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipRegion(QRegion(0, 0, kLogoSize, kLogoSize) - legend);
  p.setPen(Qt::NoPen);

  // Soft halo: an elliptical fade over the band that leaves its outer pixels
  // partly transparent.
  {
    p.save();
    p.translate(band.center());
    p.scale(1.0, band.height() / band.width());
    QRadialGradient halo(QPointF(0, 0), band.width() / 2);
    halo.setColorAt(0.0, QColor(20, 120, 160, 150));
    halo.setColorAt(0.78, QColor(20, 120, 160, 70));
    halo.setColorAt(1.0, QColor(20, 120, 160, 0));
    p.setBrush(halo);
    p.drawEllipse(QPointF(0, 0), band.width() / 2, band.width() / 2);
    p.restore();
  }

  // The tile, with the application icon's colours.
  const double inset = std::round(band.height() * 0.14);
  const QRectF tile = band.adjusted(inset + 4, inset, -inset - 4, -inset);
  const double radius = tile.height() * 0.32;
  QLinearGradient tileFill(tile.topLeft(), tile.bottomRight());
  tileFill.setColorAt(0.0, QColor(38, 198, 170));
  tileFill.setColorAt(1.0, QColor(22, 84, 150));
  p.setBrush(tileFill);
  p.drawRoundedRect(tile, radius, radius);

  // Gloss on the upper half.
  const QRectF glossArea(tile.left() + 4, tile.top() + 3, tile.width() - 8, tile.height() / 2 - 2);
  QLinearGradient gloss(QPointF(0, glossArea.top()), QPointF(0, glossArea.bottom()));
  gloss.setColorAt(0.0, QColor(255, 255, 255, 90));
  gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
  p.setBrush(gloss);
  p.drawRoundedRect(glossArea, radius - 3, radius - 3);

  // The pulse: flat, a dip, a high spike, a deep one, flat again to the echo.
  // Points as fractions of the tile.
  const QPointF shape[] = {{0.10, 0.58}, {0.33, 0.58}, {0.41, 0.36}, {0.51, 0.86},
                           {0.61, 0.14}, {0.69, 0.58}, {0.90, 0.58}};
  QPainterPath pulse;
  for (const QPointF& point : shape) {
    const QPointF at(tile.left() + point.x() * tile.width(), tile.top() + point.y() * tile.height());
    if (pulse.elementCount() == 0) {
      pulse.moveTo(at);
    } else {
      pulse.lineTo(at);
    }
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0, 40, 60, 90), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.translate(1.5, 2);
  p.drawPath(pulse);
  p.translate(-1.5, -2);
  p.setPen(QPen(QColor(255, 255, 255), 5.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(pulse);

  // The echo: a dot where the pulse lands.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 214, 90));
  p.drawEllipse(pulse.currentPosition(), 5, 5);
  return image;
}

// Every pixel the legend can reach must be fully transparent.
bool legendStaysClear(const QImage& logo, const QRegion& legend) {
  for (const QRect& rect : legend) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      for (int x = rect.left(); x <= rect.right(); ++x) {
        if (qAlpha(logo.pixel(x, y)) != 0) return false;
      }
    }
  }
  return true;
}

// A shaded ball, the tray's latency colour.
QImage drawBall(const QColor& color, int size = 16) {
  QImage image = canvas(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient shade(QPointF(size * 0.38, size * 0.34), size * 0.62);
  shade.setColorAt(0.0, color.lighter(170));
  shade.setColorAt(0.55, color);
  shade.setColorAt(1.0, color.darker(170));
  p.setPen(QPen(color.darker(220), 1));
  p.setBrush(shade);
  p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
  return image;
}

// The tray control's own design-time icon: a blue-grey monitor.
QImage drawTrayDesignIcon() {
  QImage image = canvas(16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor blueGrey(96, 125, 139);
  p.setPen(QPen(blueGrey.darker(160), 1));
  p.setBrush(blueGrey);
  p.drawRoundedRect(QRectF(1.5, 2.5, 13, 9), 2, 2);
  p.setBrush(blueGrey.lighter(160));
  p.drawRect(QRectF(3.5, 4.5, 9, 5));
  p.setBrush(blueGrey.darker(130));
  p.drawRect(QRectF(6, 12, 4, 2));
  return image;
}

bool save(const QImage& image, const QString& path, const char* format) {
  QImageWriter writer(path, format);
  if (!writer.write(image)) {
    std::fprintf(stderr, "artgen: %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

  const QRegion legend = legendArea();
  // The mark takes the band below the legend, a pixel apart from it.
  const int bandTop = legend.boundingRect().bottom() + 2;
  const QFontInfo resolved(legendFont());
  std::printf("legend font: %s %d px bold; it can reach logo rows 0..%d, columns 0..%d; mark in rows %d..%d\n",
              qPrintable(resolved.family()), resolved.pixelSize(), legend.boundingRect().bottom(),
              legend.boundingRect().right(), bandTop, kLogoSize - 1);
  if (kLogoSize - bandTop < 40) {
    std::fprintf(stderr, "artgen: the legend leaves only %d rows of the logo's square\n", kLogoSize - bandTop);
    return 1;
  }
  const QImage logo = drawLogo(legend, bandTop);
  if (!legendStaysClear(logo, legend)) {
    std::fprintf(stderr, "artgen: the logo draws where the legend's text can be\n");
    return 1;
  }
  const QImage appMark = drawAppMark();
  bool ok = save(logo, dir + "/logo.png", "png");
  ok &= save(drawBall(QColor(220, 40, 40)), dir + "/latency-red.ico", "ico");
  ok &= save(drawBall(QColor(235, 190, 20)), dir + "/latency-yellow.ico", "ico");
  ok &= save(drawBall(QColor(40, 180, 60)), dir + "/latency-green.ico", "ico");
  ok &= save(drawTrayDesignIcon(), dir + "/tray-design.ico", "ico");
  ok &= save(appMark.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation), dir + "/velmora.ico", "ico");
  ok &= save(appMark.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation), dir + "/velmora-64.png", "png");
  return ok ? 0 : 1;
}
