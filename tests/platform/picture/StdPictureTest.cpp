/*
 * Round-trips images through StdPicture. A 16×16 red image is encoded by Qt's writer as PNG, BMP
 * and ICO, then read back with `fromData` to check type, size, himetric width, handle and pixels.
 * Garbage, empty and missing input must yield null. Two pictures made from one image must have
 * distinct handles.
 */
#include "platform/picture/StdPicture.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace {

// Encodes into memory. A failed write is reported by the EXPECT, and the possibly empty bytes are
// still returned.
QByteArray encode(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  EXPECT_TRUE(writer.write(image)) << format;
  return bytes;
}

TEST(StdPicture, DecodesKindsAndSizes) {
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(Qt::red);
  struct Case { const char* format; platform::PictureType type; };
  for (auto c : {Case{"png", platform::PictureType::Bitmap}, {"bmp", platform::PictureType::Bitmap},
                 {"ico", platform::PictureType::Icon}}) {
    auto picture = platform::StdPicture::fromData(encode(red, c.format));
    ASSERT_TRUE(picture) << c.format;
    EXPECT_EQ(picture->type(), c.type) << c.format;
    EXPECT_EQ(picture->widthPixels(), 16);
    EXPECT_EQ(picture->widthHimetric(), 423);  // 16 px at 96 dpi = 4.233 mm
    EXPECT_NE(picture->handle(), 0u);
    EXPECT_EQ(picture->image().pixel(3, 3), QColor(Qt::red).rgba());
  }
}

TEST(StdPicture, NothingFromGarbageOrEmpty) {
  EXPECT_EQ(platform::StdPicture::fromData("not a picture"), nullptr);
  EXPECT_EQ(platform::StdPicture::fromImage(QImage()), nullptr);
  EXPECT_EQ(platform::StdPicture::fromFile("/nonexistent.png"), nullptr);
}

TEST(StdPicture, HandlesAreUnique) {
  QImage one(1, 1, QImage::Format_ARGB32);
  one.fill(Qt::white);
  auto a = platform::StdPicture::fromImage(one);
  auto b = platform::StdPicture::fromImage(one);
  EXPECT_NE(a->handle(), b->handle());
  // One pixel is about 26.46 himetric units at 96 dpi, so converting the width back must give 1
  // pixel again.
  EXPECT_EQ(platform::pixelsFromHimetric(a->widthHimetric()), 1);
}

}  // namespace
