// velmora-imgtool on metafiles: info reports the kind and size, render
// --size draws the vectors at that size.
#include "MetafileWriter.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace metafiletest;

const QString kTool = QStringLiteral(VELMORA_BINARY_DIR "/tools/velmora-imgtool/velmora-imgtool");

QString runTool(const QStringList& arguments, int* status) {
  QProcess process;
  process.start(kTool, arguments);
  process.waitForFinished(60000);
  *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(ImgToolMetafiles, InfoConvertAndVectorRender) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  EmfWriter e;
  e.selectObject(0x80000008u).selectObject(0x80000004u).rectangle(10, 10, 30, 20);  // black, no outline
  e.selectObject(0x80000007u).moveTo(0, 35).lineTo(40, 35);                          // a one-pixel pen
  const Bytes bytes = e.bytes(0, 0, 1058, 1058);  // 40 x 40 pixels
  const QString input = folder.filePath("box.emf");
  std::ofstream(input.toStdString(), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  int status = 0;
  EXPECT_EQ(runTool({"info", input}, &status), "width 40\nheight 40\ntype 4\nalpha true\n");
  EXPECT_EQ(status, 0);

  const QString converted = folder.filePath("box.png");
  runTool({"convert", input, converted}, &status);
  ASSERT_EQ(status, 0);
  const QImage small(converted);
  EXPECT_EQ(small.size(), QSize(40, 40));
  EXPECT_EQ(small.pixel(20, 15), 0xFF000000u);
  EXPECT_EQ(qAlpha(small.pixel(5, 5)), 0);

  const QString rendered = folder.filePath("big.png");
  runTool({"render", input, rendered, "--size", "400x400"}, &status);
  ASSERT_EQ(status, 0);
  const QImage big(rendered);
  ASSERT_EQ(big.size(), QSize(400, 400));
  // Ten times the size, with edges as sharp as at the picture's own size.
  EXPECT_EQ(big.pixel(100, 100), 0xFF000000u);
  EXPECT_EQ(big.pixel(299, 199), 0xFF000000u);
  EXPECT_EQ(qAlpha(big.pixel(99, 99)), 0);
  EXPECT_EQ(qAlpha(big.pixel(300, 200)), 0);
  // A one-pixel pen stays one pixel wide: the drawing was not stretched.
  int lineRows = 0;
  for (int y = 330; y < 370; ++y) lineRows += qAlpha(big.pixel(200, y)) != 0;
  EXPECT_EQ(lineRows, 1);
}

}  // namespace
