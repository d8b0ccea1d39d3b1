// Our player against an independent one: libwmf's wmf2gd draws the same
// test metafiles, and the two pictures must agree within a tolerance
// (anti-aliasing-free renderers still differ in how they round edges).
#include "MetafileWriter.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using namespace metafiletest;

const QString kTool = QStringLiteral(VELMORA_BINARY_DIR "/tools/velmora-imgtool/velmora-imgtool");
constexpr int kSide = 200;
// At most this share of pixels may differ by more than 48 in a colour
// channel (seen over white). wmf2gd sizes its picture by the drawn extent
// with the pen's width, so its edges sit up to a pixel from ours, and it
// rounds pen widths and smooths stretched bitmaps (measured: 1.7 to 5.8 %
// on these scenes).
constexpr double kTolerance = 0.07;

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

struct Scene {
  const char* name;
  Bytes bytes;
};

// wmf2gd sizes its picture by the drawing's extent rather than by the
// placeable box: a frame along the box makes both map the same area.
void frame(WmfWriter& w, int size, int firstFreeSlot) {
  w.createPen(0, 0, rgb(0, 0, 0)).selectObject(firstFreeSlot).createBrush(1, 0).selectObject(firstFreeSlot + 1);
  w.rectangle(0, 0, size, size);
}

std::vector<Scene> scenes() {
  std::vector<Scene> all;
  {
    WmfWriter w;
    w.createPen(5, 0, 0).selectObject(0).createBrush(0, rgb(255, 0, 0)).selectObject(1).rectangle(10, 10, 90, 60);
    // libwmf's picture backend neither fills ellipses nor rounds corners,
    // so the ellipse is an outline and no rounded rectangle is compared.
    w.createPen(0, 3, rgb(0, 0, 0)).selectObject(2).createBrush(1, 0).selectObject(3);
    w.ellipse(100, 20, 190, 110);
    w.createBrush(0, rgb(0, 0, 255)).selectObject(4).polygon({{20, 190}, {60, 80}, {100, 190}});
    w.rectangle(110, 130, 190, 190);
    frame(w, 200, 5);
    all.push_back({"shapes", w.placeable(0, 0, 200, 200, 96)});
  }
  {
    WmfWriter w;
    w.setMapMode(8).setWindowOrg(0, 0).setWindowExt(1000, 1000);
    w.createPen(0, 10, rgb(0, 0, 0)).selectObject(0).createBrush(0, rgb(255, 200, 0)).selectObject(1);
    w.pie(100, 100, 900, 900, 900, 500, 500, 100).moveTo(50, 950).lineTo(950, 950);
    frame(w, 1000, 2);
    all.push_back({"pie in scaled units", w.placeable(0, 0, 1000, 1000, 500)});
  }
  {
    // Quarters of 20 pixels: libwmf smooths a stretched bitmap, ours takes
    // the nearest pixel as the system does, so only the seams may differ.
    QImage quad(40, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        quad.setPixel(x, y, y < 20 ? (x < 20 ? qRgb(255, 0, 0) : qRgb(0, 255, 0)) : (x < 20 ? qRgb(0, 0, 255) : qRgb(255, 255, 0)));
    WmfWriter w;
    w.stretchDib(quad, 20, 20, 160, 160);
    frame(w, 200, 0);
    all.push_back({"stretched bitmap", w.placeable(0, 0, 200, 200, 96)});
  }
  {
    WmfWriter w;
    w.createPen(5, 0, 0).selectObject(0).createBrush(0, rgb(128, 0, 128)).selectObject(1);
    frame(w, 200, 2);
    w.selectObject(0).selectObject(1);
    w.intersectClipRect(50, 50, 150, 150).excludeClipRect(80, 80, 120, 120).rectangle(0, 0, 200, 200);
    all.push_back({"clipping", w.placeable(0, 0, 200, 200, 96)});
  }
  return all;
}

TEST(LibwmfComparison, SameDrawingWithinTolerance) {
  const QString wmf2gd = QStandardPaths::findExecutable("wmf2gd");
  if (wmf2gd.isEmpty()) GTEST_SKIP() << "wmf2gd (Debian package libwmf-bin) is not installed";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  for (const Scene& scene : scenes()) {
    SCOPED_TRACE(scene.name);
    const QString input = folder.filePath("scene.wmf");
    std::ofstream(input.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(scene.bytes.data()), static_cast<std::streamsize>(scene.bytes.size()));
    const QString ours = folder.filePath(QString("ours-%1.png").arg(scene.name)), theirs = folder.filePath(QString("theirs-%1.png").arg(scene.name));
    const QString size = QString::number(kSide);
    ASSERT_TRUE(run(kTool, {"render", input, ours, "--size", size + "x" + size}));
    ASSERT_TRUE(run(wmf2gd, {"-t", "png", "--maxwidth=" + size, "--maxheight=" + size, "--maxsize", "-o", theirs, input}));
    const QImage a = QImage(ours).convertToFormat(QImage::Format_ARGB32);
    const QImage b = QImage(theirs).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(a.size(), QSize(kSide, kSide));
    ASSERT_EQ(b.size(), QSize(kSide, kSide));
    // wmf2gd paints an opaque white ground where ours stays transparent:
    // both are compared as seen over white.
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
    EXPECT_GT(drawn, 1000);
    EXPECT_LE(share, kTolerance);
  }
}

}  // namespace
