// Draws Velmora's art: the settings window's logo (128 x 128, soft partly
// transparent edges), the three latency icons, the tray control's design
// icon and the application icon. The PNG/ICO files beside this source are
// its output and are committed; run `velmora-artgen DIR` to redraw them.
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

QImage canvas(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

// A pulse line across a rounded square: the program watches a signal.
QImage drawLogo() {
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
  const QImage logo = drawLogo();
  bool ok = save(logo, dir + "/logo.png", "png");
  ok &= save(drawBall(QColor(220, 40, 40)), dir + "/latency-red.ico", "ico");
  ok &= save(drawBall(QColor(235, 190, 20)), dir + "/latency-yellow.ico", "ico");
  ok &= save(drawBall(QColor(40, 180, 60)), dir + "/latency-green.ico", "ico");
  ok &= save(drawTrayDesignIcon(), dir + "/tray-design.ico", "ico");
  ok &= save(logo.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation), dir + "/velmora.ico", "ico");
  ok &= save(logo.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation), dir + "/velmora-64.png", "png");
  return ok ? 0 : 1;
}
