/*
 * Tests the cGDIPlus bridge: its pure helpers for colour matrices, orientation and rotation,
 * drawing into a DIB's device context, loading from a path or from bytes, saving to PNG, and
 * session tokens. The loading tests build inputs with Qt and the engine's own PNG encoder, write
 * some to temporary files, and compare decoded pixels with reference data or with Qt's result.
 * Tests that call gdiplus::setLibraryPresent(false) set it back to true before they end, because
 * later tests need the library present.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <QBuffer>
#include <QImage>

#include "imaging/bridges/gdiplus/cGDIPlus.h"
#include "imaging/codecs/png/PngEncoder.h"
#include "imaging/support/DibFixtures.h"
#include "imaging/support/PeakMemoryInChild.h"
#include "MetafileWriter.h"

namespace imaging {
namespace {
using test::argb;
using test::at;

// The test data ships inside the checkout; VELMORA_TESTDATA_DIR in the
// environment may point a run at another copy.
const std::string kSuite = [] {
  const char* overridden = std::getenv("VELMORA_TESTDATA_DIR");
  // An empty variable counts as unset, so the compiled-in directory is used; the result always
  // ends in "/pngsuite/".
  return std::string(overridden && *overridden ? overridden : VELMORA_TESTDATA_DIR) + "/pngsuite/";
}();

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The suite's reference pixels: straight RGBA bytes, top row first.
std::vector<int> referencePixels(const std::string& name) {
  std::ifstream in(kSuite + "json/" + name + ".json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Turning brackets and commas into spaces flattens any nesting: "[[1,2],[3]]" reads as 1 2 3;
  // the first token that is not a number ends the read.
  for (char& c : text)
    if (c == '[' || c == ']' || c == ',') c = ' ';
  std::istringstream numbers(text);
  std::vector<int> values;
  for (int v; numbers >> v;) values.push_back(v);
  return values;
}

TEST(ColorMatrix, BuiltAsTheLibraryExpectsIt) {
  // Expected result: the identity matrix with only the alpha diagonal [3][3] scaled to 0.5.
  const ColorMatrix half = cGDIPlus::colorMatrixFor(-1, 0, 50);
  for (std::size_t r = 0; r < 5; ++r)
    for (std::size_t c = 0; c < 5; ++c) {
      const float expected = r == c ? (r == 3 ? 0.5f : 1.0f) : 0.0f;
      EXPECT_EQ(half[r][c], expected) << r << "," << c;
    }
  // Expected result: each colour column takes the weights 0.299, 0.587 and 0.114 from rows 0 to 2
  // and 0.1 from row 4, while alpha passes through unchanged.
  const ColorMatrix grey = cGDIPlus::colorMatrixFor(0, 10, 100);
  for (std::size_t c = 0; c < 3; ++c) {
    EXPECT_EQ(grey[0][c], 0.299f);
    EXPECT_EQ(grey[1][c], 0.587f);
    EXPECT_EQ(grey[2][c], 0.114f);
    EXPECT_EQ(grey[4][c], 0.1f);
    EXPECT_EQ(grey[3][c], 0.0f);
  }
  EXPECT_EQ(grey[3][3], 1.0f);
  EXPECT_EQ(grey[4][4], 1.0f);
  EXPECT_EQ(grey[0][3], 0.0f);
}

TEST(Orientation, OneRotateFlipPerMirroring) {
  // Each of the four combinations of the two mirroring flags must give its own value.
  EXPECT_EQ(cGDIPlus::orientationFor(false, false), 6);
  EXPECT_EQ(cGDIPlus::orientationFor(true, false), 2);
  EXPECT_EQ(cGDIPlus::orientationFor(false, true), 0);
  EXPECT_EQ(cGDIPlus::orientationFor(true, true), 4);
}

TEST(Rotation, TurnsAboutTheDestinationCentre) {
  // Worked numbers: 360 - 90 gives 270 degrees; the centre is 10 + 100 / 2 = 60 and 20 + 50 / 2 =
  // 45; the drawing offsets are the half sizes, 50 and 25.
  const auto p = cGDIPlus::rotationFor(90, 10, 20, 100, 50);
  EXPECT_EQ(p.rotateDegrees, 270.0f);
  EXPECT_EQ(p.translateX, 60);
  EXPECT_EQ(p.translateY, 45);
  EXPECT_EQ(p.drawX, 50);
  EXPECT_EQ(p.drawY, 25);
  // With width -100, 110 + (-100) / 2 = 60; with the odd height, 51 / 2 truncates to 25, so the
  // centre is 20 + 25 = 45.
  const auto m = cGDIPlus::rotationFor(30, 110, 20, -100, 51);
  EXPECT_EQ(m.translateX, 60);  // a mirrored axis subtracts the half
  EXPECT_EQ(m.translateY, 45);
  EXPECT_EQ(m.drawY, 25);
}

TEST(RenderWithGDIplus, OpacityZeroSucceedsWithoutDrawing) {
  auto image = test::solidDib(2, 2, argb(255, 255, 0, 0));
  auto host = test::solidDib(2, 2, argb(255, 1, 1, 1));
  // The host's pixels are drawn on through this context, which must be released with
  // LoadDIBinDC(false) at the end.
  gdi::DeviceContext* dc = host->LoadDIBinDC(true);
  // The fourth argument is 0 here and 100 below; at 0 the call reports success and the host keeps
  // its colour.
  EXPECT_TRUE(cGDIPlus().RenderWithGDIplus(*image, dc, 0, 0, 0, 0, 2, 2, 0, 0, 2, 2, false, -1, 0, 0));
  EXPECT_EQ(at(*host, 0, 0), argb(255, 1, 1, 1));
  EXPECT_TRUE(cGDIPlus().RenderWithGDIplus(*image, dc, 0, 100, 0, 0, 2, 2, 0, 0, 2, 2, false, -1, 0, 0));
  EXPECT_EQ(at(*host, 0, 0), argb(255, 255, 0, 0));
  // A null device context fails even at full opacity.
  EXPECT_FALSE(cGDIPlus().RenderWithGDIplus(*image, nullptr, 0, 100, 0, 0, 2, 2, 0, 0, 2, 2, false, -1, 0, 0));
  host->LoadDIBinDC(false);
}

TEST(RenderWithGDIplus, NegativeWidthMirrorsLeftToRight) {
  // The source row is red 0, 100 and 200 from left to right.
  auto image = test::makeDib(3, 1, [](int x, int) { return argb(255, 100 * x, 0, 0); });
  auto host = test::solidDib(3, 1, 0);
  gdi::DeviceContext* dc = host->LoadDIBinDC(true);
  // A negative destination width mirrors the picture, so the host's left pixel takes the source's
  // right one.
  ASSERT_TRUE(cGDIPlus().RenderWithGDIplus(*image, dc, 0, 100, 0, 0, -3, 1, 0, 0, 3, 1, false, -1, 0, 0));
  // The context is released before the pixels are read.
  host->LoadDIBinDC(false);
  EXPECT_EQ(at(*host, 0, 0), argb(255, 200, 0, 0));
  EXPECT_EQ(at(*host, 2, 0), argb(255, 0, 0, 0));
}

TEST(LoadWithGDIplus, DecodesFilesAndBytesIntoPremultipliedPixels) {
  const std::vector<int> expected = referencePixels("basn6a08");
  // basn6a08 is 32 by 32 with 8-bit RGBA, so the reference must hold 4096 pixels of 4 values each.
  const std::vector<std::uint8_t> bytes = readFile(kSuite + "png/basn6a08.png");
  ASSERT_EQ(expected.size(), 32u * 32 * 4);
  for (bool fromFile : {true, false}) {
    c32bppDIB dib;
    // An empty path makes the bytes the only source of the picture; with a path, the same bytes
    // are passed as well.
    ASSERT_TRUE(cGDIPlus().LoadWithGDIplus(fromFile ? kSuite + "png/basn6a08.png" : "", bytes, dib, 0));
    EXPECT_EQ(dib.ImageType(), imgPNG);
    EXPECT_TRUE(dib.Alpha());
    ASSERT_EQ(dib.Width(), 32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const int* rgba = &expected[static_cast<std::size_t>(y * 32 + x) * 4];
        const int a = rgba[3];
        // The reference is straight alpha, so it is premultiplied here with truncation: (255, 0,
        // 0, 128) becomes argb(128, 128, 0, 0); pixelNear allows for rounding.
        const std::uint32_t want = argb(a, rgba[0] * a / 255, rgba[1] * a / 255, rgba[2] * a / 255);
        ASSERT_TRUE(test::pixelNear(at(dib, x, y), want)) << x << "," << y;
      }
  }
  c32bppDIB opaque;
  // basn2c08 has no alpha channel, so Alpha() is false, though the type is still imgPNG.
  ASSERT_TRUE(cGDIPlus().LoadWithGDIplus(kSuite + "png/basn2c08.png", {}, opaque, 0));
  EXPECT_FALSE(opaque.Alpha());
  EXPECT_EQ(opaque.ImageType(), imgPNG);
}

// Opaque pictures land in the bitmap without a picture beside it: 8-bit RGB
// PNGs through the own decoder, what Qt reads as 32-bit RGB (a 24-bit
// bitmap file here) straight into the bitmap's memory, top row first, turned
// over afterwards. Every row, the middle one of an odd height too, must end
// where a top-down picture puts it, from a file and from bytes.
TEST(LoadWithGDIplus, OpaquePicturesKeepEveryRowInPlace) {
  // More colours than a palette holds: the engine's encoder writes 8-bit RGB.
  constexpr int width = 23, height = 17;
  const auto colour = [](int x, int y) {
    // Red reaches 242 and green 240, and blue varies with both coordinates, giving far more
    // colours than a palette can hold.
    return argb(255, 11 * x, 15 * y, static_cast<std::uint32_t>(x * 17 + y * 29) % 256);
  };
  auto image = test::makeDib(width, height, colour);
  std::vector<std::uint8_t> png;
  ASSERT_TRUE(png::encodePng({image->BitsPointer(), width, height, false}, png));
  // Byte 25 of a PNG is the IHDR colour type (8 signature bytes, then length, type, width, height
  // and bit depth); 2 is truecolour RGB.
  ASSERT_EQ(png[25], 2) << "colour type";
  QImage upright(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) upright.setPixel(x, y, colour(x, y));
  QByteArray bmpBytes;
  {
    QBuffer buffer(&bmpBytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(upright.save(&buffer, "BMP"));
  }
  const std::vector<std::uint8_t> bmp(bmpBytes.begin(), bmpBytes.end());
  // Checks that Qt reads this bitmap as RGB32, the route the test is meant to exercise.
  ASSERT_EQ(QImage::fromData(bmpBytes, "BMP").format(), QImage::Format_RGB32);

  for (const auto& [name, bytes] : {std::pair{"png", png}, std::pair{"bmp", bmp}}) {
    const std::string path = testing::TempDir() + "gdiplus-opaque-23x17." + name;
    {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    for (bool fromFile : {true, false}) {
      SCOPED_TRACE(std::string(name) + (fromFile ? " file" : " bytes"));
      c32bppDIB dib;
      // In the file case the bytes are empty, so only the path can supply the picture.
      ASSERT_TRUE(cGDIPlus().LoadWithGDIplus(fromFile ? path : "", fromFile ? std::vector<std::uint8_t>{} : bytes, dib, 0));
      EXPECT_FALSE(dib.Alpha());
      EXPECT_EQ(dib.ImageType(), imgPNG);
      ASSERT_EQ(dib.Width(), width);
      ASSERT_EQ(dib.Height(), height);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) EXPECT_EQ(at(dib, x, y), at(*image, x, y)) << x << "," << y;
    }
    std::remove(path.c_str());
  }
}

// Qt's reader decodes a picture with an alpha channel into the bitmap's own
// memory, premultiplied where it lies: it held a second image of the
// picture's size while the bitmap was drawn from it.
TEST(LoadWithGDIplus, AlphaPicturesAreReadIntoTheBitmapItself) {
  // 2048 by 2048 pixels at 4 bytes each is 16 MiB, large enough for a second copy to show in the
  // peak memory.
  constexpr int width = 2048, height = 2048;
  const auto colour = [](int x, int y) {
    const std::uint32_t alpha = 128 + static_cast<std::uint32_t>(x % 128);
    // Red and green stay below alpha (128 to 255), so every colour is already a valid
    // premultiplied value and must come back unchanged.
    return argb(alpha, static_cast<std::uint32_t>(y) % alpha, static_cast<std::uint32_t>(x) % alpha, 0);
  };
  auto image = test::makeDib(width, height, colour);
  std::vector<std::uint8_t> png;
  ASSERT_TRUE(png::encodePng({image->BitsPointer(), width, height, true}, png));
  ASSERT_EQ(png[25], 6) << "colour type";
  // The source bitmap is freed before the load and the memory measurement.
  image.reset();
  c32bppDIB check;
  ASSERT_TRUE(cGDIPlus().LoadWithGDIplus("", png, check, 0));
  EXPECT_TRUE(check.Alpha());
  // At (5, 7), alpha 133 with red 7 and green 5 must survive exactly.
  EXPECT_EQ(at(check, 5, 7), colour(5, 7));

  const long long pixelBytes = std::int64_t{width} * height * 4;
  const long long grown = ::test::peakGrowthInChild([&] {
    c32bppDIB dib;
    // A failed load ends the child with exit code 2.
    if (!cGDIPlus().LoadWithGDIplus("", png, dib, 0)) ::_exit(2);
  });
  // A negative value means the child could not be measured.
  ASSERT_GE(grown, 0);
  // The limit is 1.25 times the pixels: 16777216 + 4194304 bytes, less than a second full image
  // would need.
  EXPECT_LT(grown, pixelBytes + pixelBytes / 4) << "the picture is " << pixelBytes << " bytes";
}

// Partial alpha stays with Qt's reader, whose premultiplication rounds
// where the own decoder's truncates: an alpha channel, and a palette with a
// tRNS chunk, give exactly what Qt gives.
TEST(LoadWithGDIplus, PartialAlphaKeepsQtsPremultiplication) {
  // Few colours of partial alpha: the engine's encoder writes a palette with
  // a tRNS chunk.
  auto translucent = test::makeDib(16, 4, [](int x, int y) {
    // Alpha is 40, 90, 140 and 190 by row, and the colour channels are premultiplied with
    // truncation; the 64 colours are few enough for a palette.
    const std::uint32_t a = 40 + 50 * static_cast<std::uint32_t>(y);
    return argb(a, (201 - 6 * x) * a / 255, (97 + 5 * x) * a / 255, 53 * a / 255);
  });
  std::vector<std::uint8_t> palette;
  ASSERT_TRUE(png::encodePng({translucent->BitsPointer(), 16, 4, true}, palette));
  // Colour type 3 is a palette; the partial alpha goes into a tRNS chunk.
  ASSERT_EQ(palette[25], 3) << "colour type";
  const std::string palettePath = testing::TempDir() + "gdiplus-translucent-palette.png";
  {
    std::ofstream out(palettePath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(palette.data()), static_cast<std::streamsize>(palette.size()));
  }
  // The three inputs are the suite's RGBA file, the suite's palette file with tRNS, and the
  // palette written above.
  for (const std::string& path : {kSuite + "png/basn6a08.png", kSuite + "png/tm3n3p02.png", palettePath}) {
    SCOPED_TRACE(path);
    // Qt's own premultiplied conversion is the reference, and any pixel that differs counts.
    const QImage qt = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(qt.isNull());
    c32bppDIB dib;
    ASSERT_TRUE(cGDIPlus().LoadWithGDIplus(path, {}, dib, 0));
    ASSERT_EQ(dib.Width(), qt.width());
    ASSERT_EQ(dib.Height(), qt.height());
    int differing = 0;
    for (int y = 0; y < qt.height(); ++y)
      for (int x = 0; x < qt.width(); ++x) differing += at(dib, x, y) != qt.pixel(x, y);
    EXPECT_EQ(differing, 0);
  }
  std::remove(palettePath.c_str());
}

TEST(LoadWithGDIplus, UnreadableDataLeavesTheDibEmpty) {
  c32bppDIB dib;
  // The DIB starts with a 4 by 4 image, so the checks below show that a failed load clears it.
  ASSERT_TRUE(dib.InitializeDIB(4, 4));
  const std::vector<std::uint8_t> junk(100, 0x5A);
  EXPECT_FALSE(cGDIPlus().LoadWithGDIplus("", junk, dib, 0));
  EXPECT_EQ(dib.Handle(), 0u);
  EXPECT_FALSE(cGDIPlus().LoadWithGDIplus("/nonexistent/file.png", {}, dib, 0));
  // With the library marked absent, even a readable PNG fails; the flag is set back for later
  // tests.
  gdiplus::setLibraryPresent(false);
  EXPECT_FALSE(cGDIPlus().LoadWithGDIplus(kSuite + "png/basn2c08.png", {}, dib, 0));
  gdiplus::setLibraryPresent(true);
}

// The library's own formats decode, by their content whatever a file is
// called; formats only Qt's plugins read (PPM, PGM, XPM, XBM) do not, from
// bytes or from a file, and leave the DIB empty.
TEST(LoadWithGDIplus, ReadsTheLibrarysFormatsOnly) {
  QImage picture(6, 5, QImage::Format_RGB32);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) picture.setPixel(x, y, qRgb(40 * x, 50 * y, 90));
  for (const char* format : {"bmp", "jpeg", "png", "tiff", "ico", "webp", "ppm", "pgm", "xpm", "xbm"}) {
    SCOPED_TRACE(format);
    const std::string name(format);
    // The last four formats are the ones the library does not read.
    const bool libraryFormat = name != "ppm" && name != "pgm" && name != "xpm" && name != "xbm";
    QByteArray encoded;
    {
      QBuffer buffer(&encoded);
      buffer.open(QIODevice::WriteOnly);
      ASSERT_TRUE(picture.save(&buffer, format));
    }
    const std::vector<std::uint8_t> bytes(encoded.begin(), encoded.end());
    // A misleading name: the content decides.
    const std::string path = testing::TempDir() + "gdiplus-format-" + name + ".png";
    {
      std::ofstream out(path, std::ios::binary);
      out.write(encoded.constData(), encoded.size());
    }
    for (bool fromFile : {false, true}) {
      c32bppDIB dib;
      // The DIB starts with a 2 by 2 image, so hasImage() shows whether a failed load cleared it.
      ASSERT_TRUE(dib.InitializeDIB(2, 2));
      EXPECT_EQ(cGDIPlus().LoadWithGDIplus(fromFile ? path : "", fromFile ? std::vector<std::uint8_t>{} : bytes, dib, 0),
                libraryFormat)
          << (fromFile ? "file" : "bytes");
      EXPECT_EQ(dib.hasImage(), libraryFormat);
      if (libraryFormat) {
        EXPECT_EQ(dib.Width(), 6);
        // Every decoded format reports imgPNG.
        EXPECT_EQ(dib.ImageType(), imgPNG);
      }
    }
    std::remove(path.c_str());
  }
}

// Metafiles are the library's too: played at their own size onto the empty
// bitmap, drawn pixels opaque, the rest transparent; from bytes and from a
// file.
TEST(LoadWithGDIplus, PlaysWindowsAndEnhancedMetafiles) {
  metafiletest::WmfWriter wmf;
  // A rectangle from (10, 10) to (30, 20), filled with a red brush, on a 40 by 30 picture.
  wmf.createPen(5, 0, 0).selectObject(0).createBrush(0, metafiletest::rgb(255, 0, 0)).selectObject(1);
  wmf.rectangle(10, 10, 30, 20);
  metafiletest::EmfWriter emf;
  emf.createPen(1, 5, 0, 0).selectObject(1).createBrush(2, 0, metafiletest::rgb(255, 0, 0)).selectObject(2);
  emf.rectangle(10, 10, 30, 20);
  for (const auto& [name, bytes] : {std::pair{"wmf", wmf.placeable(0, 0, 40, 30, 96)},
                                    std::pair{"emf", emf.bytes(0, 0, 40 * 2540 / 96, 30 * 2540 / 96)}}) {
    const std::string path = testing::TempDir() + "gdiplus-picture." + name;
    {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    for (bool fromFile : {false, true}) {
      SCOPED_TRACE(std::string(name) + (fromFile ? " file" : " bytes"));
      c32bppDIB dib;
      ASSERT_TRUE(cGDIPlus().LoadWithGDIplus(fromFile ? path : "", fromFile ? std::vector<std::uint8_t>{} : bytes, dib, 0));
      EXPECT_EQ(dib.ImageType(), imgPNG);
      EXPECT_TRUE(dib.Alpha());
      ASSERT_EQ(dib.Width(), 40);
      ASSERT_EQ(dib.Height(), 30);
      // Inside the rectangle the pixel is opaque red; outside it, nothing was drawn and the pixel
      // is fully transparent (0).
      EXPECT_EQ(at(dib, 15, 15), argb(255, 255, 0, 0));
      EXPECT_EQ(at(dib, 5, 5), 0u);
      EXPECT_EQ(at(dib, 35, 25), 0u);
    }
    std::remove(path.c_str());
  }
}

TEST(SaveToPNG, RoundTripsThePicture) {
  // Column 0 is fully transparent. Elsewhere alpha is 51 * x, and red and green stay at or below
  // it, so the values are valid premultiplied pixels; pixelNear allows for rounding on the way
  // back.
  auto image = test::makeDib(5, 3, [](int x, int y) { return x == 0 ? 0u : argb(51 * x, 10 * x, 5 * y, 0); });
  std::vector<std::uint8_t> png;
  int token = 0;
  ASSERT_TRUE(cGDIPlus().SaveToPNG("", png, *image, token));
  c32bppDIB back;
  ASSERT_TRUE(cGDIPlus().LoadWithGDIplus("", png, back, 0));
  ASSERT_EQ(back.Width(), 5);
  ASSERT_EQ(back.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_TRUE(test::pixelNear(at(back, x, y), at(*image, x, y))) << x << "," << y;
  c32bppDIB empty;
  // A DIB with no image cannot be saved.
  EXPECT_FALSE(cGDIPlus().SaveToPNG("", png, empty, token));
}

TEST(Sessions, TokensNameLiveSessions) {
  int token = 0;
  // With true as the second argument, the session stays open under the returned token until
  // shutdown.
  ASSERT_TRUE(cGDIPlus().isGDIplusOk(token, true));
  EXPECT_NE(token, 0);
  EXPECT_TRUE(gdiplus::isLive(token));
  auto image = test::solidDib(2, 2, argb(255, 1, 2, 3));
  std::vector<std::uint8_t> png;
  EXPECT_TRUE(cGDIPlus().SaveToPNG("", png, *image, token));
  gdiplus::shutdown(token);
  EXPECT_FALSE(gdiplus::isLive(token));
  // After shutdown the same token no longer names a live session.
  EXPECT_FALSE(cGDIPlus().SaveToPNG("", png, *image, token));  // a stale token fails

  int unkept = 0;
  ASSERT_TRUE(cGDIPlus().isGDIplusOk(unkept, false));
  EXPECT_NE(unkept, 0);  // the value stays, the session does not
  EXPECT_FALSE(gdiplus::isLive(unkept));
  // With the library absent, no session starts and the token stays 0.
  gdiplus::setLibraryPresent(false);
  int none = 0;
  EXPECT_FALSE(cGDIPlus().isGDIplusOk(none, true));
  EXPECT_EQ(none, 0);
  gdiplus::setLibraryPresent(true);
}

}  // namespace
}  // namespace imaging
