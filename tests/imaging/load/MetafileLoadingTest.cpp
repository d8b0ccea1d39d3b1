// Metafiles through the loaders: files, streams, handles and the clipboard
// give metafile kinds, their own size, and 32-bit pixels whose undrawn part
// is transparent.
#include "imaging/load/PictureLoading.h"

#include "MetafileWriter.h"
#include "imaging/dib/ImageType.h"
#include "imaging/load/PixelDib.h"
#include "platform/picture/StdPicture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace imaging;
using namespace metafiletest;

// A white square (drawn white must stay opaque) and a red one on a 96 x 48
// pixel picture; the rest is never drawn.
template <typename Writer>
void squares(Writer& w, bool enhanced) {
  // The writer type is chosen at compile time, so each branch only has to compile for its own
  // writer; the two writers take different arguments for the same brushes and selections. The
  // white square spans 8 to 24 and the red one 40 to 56, so expectSquares samples (16,16) inside
  // white, (48,16) inside red, and (32,16) and (90,40) in the undrawn gap and margin.
  if constexpr (std::is_same_v<Writer, EmfWriter>) {
    w.selectObject(0x80000008u).createBrush(1, 0, rgb(255, 255, 255)).selectObject(1).rectangle(8, 8, 24, 24);
    w.createBrush(2, 0, rgb(255, 0, 0)).selectObject(2).rectangle(40, 8, 56, 24);
  } else {
    w.createPen(5, 0, 0).selectObject(0).createBrush(0, rgb(255, 255, 255)).selectObject(1).rectangle(8, 8, 24, 24);
    w.createBrush(0, rgb(255, 0, 0)).selectObject(2).rectangle(40, 8, 56, 24);
  }
  (void)enhanced;
}

Bytes squaresWmf() {
  WmfWriter w;
  squares(w, false);
  // Bounds of 96 by 48 units at 96 units per inch give one inch by half an inch, which is 2540 by
  // 1270 in hundredths of a millimetre; PicturesReportKindAndHimetricSize expects exactly those
  // himetric sizes.
  return w.placeable(0, 0, 96, 48, 96);  // one inch by half an inch
}

Bytes squaresEmf() {
  EmfWriter e;
  squares(e, true);
  // The EMF frame is given directly in hundredths of a millimetre, the same one inch by half an
  // inch as the placeable WMF, so both load at 96 by 48 pixels.
  return e.bytes(0, 0, 2540, 1270);
}

class MetafileLoadingTest : public ::testing::Test {
 protected:
  // Qt's clipboard and picture code need a QGuiApplication. One is created only when none exists,
  // and argc and argv are static because the application keeps referring to them while it lives.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "imaging_metafile_tests";
    static char* argv[] = {name, nullptr};
    if (!qGuiApp) app_ = std::make_unique<QGuiApplication>(argc, argv);
  }
  // If an application already existed, app_ is empty and the reset does nothing.
  static void TearDownTestSuite() { app_.reset(); }

  // Pixels read as 0xAARRGGBB with row 0 at the top, so red is 0xFFFF0000 and an undrawn pixel is
  // fully transparent black.
  void expectSquares(int type) {
    ASSERT_TRUE(dib.hasImage());
    EXPECT_EQ(dib.ImageType(), type);
    EXPECT_EQ(dib.Width(), 96);
    EXPECT_EQ(dib.Height(), 48);
    EXPECT_TRUE(dib.Alpha());
    EXPECT_EQ(dib.pixelTopDown(16, 16), 0xFFFFFFFFu);  // drawn white: opaque white
    EXPECT_EQ(dib.pixelTopDown(48, 16), 0xFFFF0000u);
    EXPECT_EQ(dib.pixelTopDown(32, 16), 0u);  // never drawn: transparent
    EXPECT_EQ(dib.pixelTopDown(90, 40), 0u);
  }

  static std::unique_ptr<QGuiApplication> app_;
  PixelDib dib;
  // The loader is built from dib, so dib must be declared first; members are constructed in
  // declaration order.
  PictureLoading loader{dib};
};
std::unique_ptr<QGuiApplication> MetafileLoadingTest::app_;

TEST_F(MetafileLoadingTest, StreamsOfBothKinds) {
  Bytes wmf = squaresWmf();
  ASSERT_TRUE(loader.LoadPicture_Stream(wmf));
  expectSquares(imgWMF);
  Bytes emf = squaresEmf();
  // The final true keeps the input bytes, which is what originalFormat is compared with and what
  // LoadPicture_FromOrignalFormat decodes again.
  ASSERT_TRUE(loader.LoadPicture_Stream(emf, 0, 0, 0, 0, true));
  expectSquares(imgEMF);
  EXPECT_EQ(dib.originalFormat(), emf);
  ASSERT_TRUE(loader.LoadPicture_FromOrignalFormat());
  expectSquares(imgEMF);
}

TEST_F(MetafileLoadingTest, PlainWindowsMetafileFile) {
  WmfWriter w;
  // This file is written with standard() instead of placeable(), so the window origin and extent
  // records set here are where its 96 by 48 size comes from.
  w.setMapMode(8).setWindowOrg(0, 0).setWindowExt(96, 48);
  squares(w, false);
  QTemporaryDir folder;
  const std::string path = folder.filePath("squares.wmf").toStdString();
  const Bytes bytes = w.standard();
  // The temporary stream is flushed and closed at the end of this statement, before the loader
  // opens the file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(loader.LoadPicture_File(path));
  expectSquares(imgWMF);
}

TEST_F(MetafileLoadingTest, PicturesReportKindAndHimetricSize) {
  const auto wmf = platform::loadPicture(squaresWmf());
  ASSERT_TRUE(wmf);
  EXPECT_EQ(platform::pictureType(wmf), platform::PictureType::Metafile);
  EXPECT_EQ(platform::pictureWidthHimetric(wmf), 2540);
  EXPECT_EQ(platform::pictureHeightHimetric(wmf), 1270);
  EXPECT_EQ(platform::objectType(platform::pictureHandle(wmf)), platform::GdiObjectType::Metafile);
  const auto emf = platform::loadPicture(squaresEmf());
  ASSERT_TRUE(emf);
  EXPECT_EQ(platform::pictureType(emf), platform::PictureType::EnhMetafile);
  EXPECT_EQ(platform::objectType(platform::pictureHandle(emf)), platform::GdiObjectType::EnhMetafile);
  ASSERT_TRUE(loader.LoadPicture_StdPicture(emf));
  expectSquares(imgEMF);
}

TEST_F(MetafileLoadingTest, ByHandleTakesTheMetafileHandleOver) {
  const platform::GdiHandle handle = platform::createMetafile({false, squaresWmf()});
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(platform::objectType(handle), platform::GdiObjectType::Metafile);
  ASSERT_TRUE(loader.LoadPicture_ByHandle(handle));
  expectSquares(imgWMF);
  // The picture made for the load owned the handle and is gone with it.
  EXPECT_EQ(platform::objectType(handle), platform::GdiObjectType::None);

  const platform::GdiHandle enhanced = platform::createMetafile({true, squaresEmf()});
  ASSERT_TRUE(loader.LoadPicture_ByHandle(enhanced));
  expectSquares(imgEMF);
  // Bytes that are not of the kind named give a null handle.
  EXPECT_EQ(platform::createMetafile({true, squaresWmf()}), 0u);  // not of the kind named
}

TEST_F(MetafileLoadingTest, ClipboardMetafile) {
  auto* data = new QMimeData;  // the clipboard takes ownership
  const Bytes emf = squaresEmf();
  // The bytes go in under the image/x-emf MIME type, which the clipboard load reads as an enhanced
  // metafile.
  data->setData("image/x-emf", QByteArray(reinterpret_cast<const char*>(emf.data()), static_cast<qsizetype>(emf.size())));
  QGuiApplication::clipboard()->setMimeData(data);
  ASSERT_TRUE(loader.LoadPicture_ClipBoard());
  expectSquares(imgEMF);
}

}  // namespace
