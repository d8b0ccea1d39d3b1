// Our enhanced-metafile player against an independent one: libemf2svg's
// emf2svg-conv turns the same test metafiles into SVG, rsvg-convert draws
// that, and the two pictures must agree within a tolerance (rsvg smooths
// every edge, ours does not). The scenes hold only what that converter
// draws right: filled shapes without outlines (it ignores pen widths and
// draws a 1-pixel outline in the fill colour), mapping modes, world
// transforms and stretched bitmaps. It ignores hatches and raster
// operations and takes an excluded clip rectangle for an included one, so
// none of those is compared.
#include "MetafileWriter.h"

#include "platform/metafile/MetafilePlayer.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

using namespace metafiletest;

constexpr int kSide = 200;
// The square in HIMETRIC units (0.01 mm): 200 pixels at 96 dots per inch.
constexpr int kFrame = kSide * 2540 / 96;
// At most this share of pixels may differ by more than 48 in a colour
// channel (seen over white): rsvg's smoothed edges and the converter's
// outline half a pixel wide around each shape (measured: 1.5 to 2.6 % on
// these scenes).
constexpr double kTolerance = 0.04;

bool run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(program, arguments);
  return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QRgb overWhite(QRgb straight) {
  const int alpha = qAlpha(straight);
  auto channel = [&](int c) { return (c * alpha + 255 * (255 - alpha)) / 255; };
  return qRgb(channel(qRed(straight)), channel(qGreen(straight)), channel(qBlue(straight)));
}

// The converter sizes its picture by the header's bounds, which the writer
// leaves 0: they are set to the whole 200-pixel square.
Bytes withBounds(Bytes emf) {
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint32_t v = i < 2 ? 0 : kSide;
    for (std::size_t b = 0; b < 4; ++b) emf[8 + 4 * i + b] = static_cast<std::uint8_t>(v >> (8 * b));
  }
  return emf;
}

struct Scene {
  const char* name;
  Bytes bytes;
};

std::vector<Scene> scenes() {
  constexpr int kNullPen = 5;
  std::vector<Scene> all;
  {
    EmfWriter w;
    w.createPen(1, kNullPen, 0, 0).selectObject(1);
    w.createBrush(2, 0, rgb(255, 0, 0)).selectObject(2).rectangle(10, 10, 90, 60);
    w.createBrush(3, 0, rgb(0, 0, 255)).selectObject(3).ellipse(100, 20, 190, 110);
    w.createBrush(4, 0, rgb(0, 160, 0)).selectObject(4).polygon16({{20, 190}, {60, 80}, {100, 190}});
    w.createBrush(5, 0, rgb(255, 200, 0)).selectObject(5).rectangle(110, 130, 190, 190);
    all.push_back({"shapes", w.bytes(0, 0, kFrame, kFrame)});
  }
  {
    // A thousand units across the square; the pie runs counter-clockwise
    // from its start radial (right) to its end radial (top).
    EmfWriter w;
    w.setMapMode(8).setWindowOrg(0, 0).setWindowExt(1000, 1000).setViewportOrg(0, 0).setViewportExt(kSide, kSide);
    w.createPen(1, kNullPen, 0, 0).selectObject(1);
    w.createBrush(2, 0, rgb(255, 200, 0)).selectObject(2).rectangle(100, 100, 500, 900);
    w.createBrush(3, 0, rgb(0, 128, 0)).selectObject(3).pie(500, 100, 900, 500, 900, 300, 700, 100);
    all.push_back({"pie in scaled units", w.bytes(0, 0, kFrame, kFrame)});
  }
  {
    const float c = std::cos(30 * 3.14159265f / 180), s = std::sin(30 * 3.14159265f / 180);
    EmfWriter w;
    w.createPen(1, kNullPen, 0, 0).selectObject(1);
    w.createBrush(2, 0, rgb(255, 128, 0)).selectObject(2);
    w.setWorldTransform(c, s, -s, c, 100, 40).rectangle(0, 0, 80, 50);
    w.setWorldTransform(1, 0, 0, 1, 0, 0).createBrush(3, 0, rgb(0, 0, 200)).selectObject(3).rectangle(20, 140, 180, 180);
    all.push_back({"world transform", w.bytes(0, 0, kFrame, kFrame)});
  }
  {
    // Quarters of 20 pixels drawn four times as large: rsvg smooths the
    // stretched bitmap, ours takes the nearest pixel, so only seams differ.
    QImage quad(40, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        quad.setPixel(x, y, y < 20 ? (x < 20 ? qRgb(255, 0, 0) : qRgb(0, 255, 0)) : (x < 20 ? qRgb(0, 0, 255) : qRgb(255, 255, 0)));
    EmfWriter w;
    w.stretchDiBits(quad, 20, 20, 160, 160);
    all.push_back({"stretched bitmap", w.bytes(0, 0, kFrame, kFrame)});
  }
  return all;
}

TEST(Emf2svgComparison, SameDrawingWithinTolerance) {
  const QString converter = QStandardPaths::findExecutable("emf2svg-conv");
  const QString rsvg = QStandardPaths::findExecutable("rsvg-convert");
  if (converter.isEmpty() || rsvg.isEmpty())
    GTEST_SKIP() << "emf2svg-conv or rsvg-convert (Debian packages emf2svg, librsvg2-bin) is not installed";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  for (const Scene& scene : scenes()) {
    SCOPED_TRACE(scene.name);
    const Bytes bytes = withBounds(scene.bytes);
    const QString input = folder.filePath("scene.emf"), svg = folder.filePath("scene.svg");
    const QString theirs = folder.filePath(QString("theirs-%1.png").arg(scene.name));
    std::ofstream(input.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const QString size = QString::number(kSide);
    ASSERT_TRUE(run(converter, {"-i", input, "-o", svg, "-w", size, "-h", size}));
    ASSERT_TRUE(run(rsvg, {"-w", size, "-h", size, "-o", theirs, svg}));
    const QImage b = QImage(theirs).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(b.size(), QSize(kSide, kSide));

    QImage a(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    a.fill(Qt::transparent);
    {
      QPainter painter(&a);
      platform::metafile::playMetafile(bytes, painter, QRectF(0, 0, kSide, kSide));
    }
    a = a.convertToFormat(QImage::Format_ARGB32);

    int differing = 0, drawn = 0;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const QRgb p = overWhite(a.pixel(x, y)), q = overWhite(b.pixel(x, y));
        drawn += p != qRgb(255, 255, 255);
        differing += std::abs(qRed(p) - qRed(q)) > 48 || std::abs(qGreen(p) - qGreen(q)) > 48 ||
                     std::abs(qBlue(p) - qBlue(q)) > 48;
      }
    const double share = static_cast<double>(differing) / (kSide * kSide);
    std::printf("%s: %d of %d pixels differ (%.2f%%), %d drawn\n", scene.name, differing, kSide * kSide, share * 100, drawn);
    EXPECT_GT(drawn, 3000);
    EXPECT_LE(share, kTolerance);
  }
}

}  // namespace
