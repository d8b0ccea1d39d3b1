// Pictures in the formats the program meets are read without Qt offering
// their bytes to every image plugin it has: that loads each plugin and the
// libraries behind it (TIFF, WebP, MNG, ...) into the program for good.
// Its own test program, so no other test has loaded a plugin before.
#include "platform/picture/ImageReading.h"
#include "platform/picture/StdPicture.h"

#include <QFile>
#include <QColor>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// 4 x 4 opaque red pixels, made by hand: Qt's image writer would itself
// load every plugin while looking for one that writes the format.
QByteArray redPng() {
  static const unsigned char bytes[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x06, 0x00, 0x00, 0x00, 0xa9, 0xf1, 0x9e, 0x7e, 0x00,
      0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x19, 0x33,
      0x90, 0x2e, 0x00, 0x00, 0x3c, 0x40, 0x1f, 0xe1, 0x1a, 0xf3, 0xa5, 0x48, 0x00, 0x00, 0x00, 0x00, 0x49,
      0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

QByteArray redBitmap() {
  QByteArray bytes;
  const auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  const std::uint32_t pixelBytes = 4 * 4 * 4;
  bytes.append("BM");
  put(54 + pixelBytes, 4), put(0, 4), put(54, 4);                 // file header
  put(40, 4), put(4, 4), put(4, 4), put(1, 2), put(32, 2);          // info header: 4 x 4, 32 bits
  put(0, 4), put(pixelBytes, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
  for (int i = 0; i < 16; ++i) put(0x00FF0000, 4);                  // B, G, R, unused
  return bytes;
}

QByteArray mappedImagePlugins() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return "(no /proc/self/maps)";
  QByteArray found;
  for (const QByteArray& line : maps.readAll().split('\n'))
    if (line.contains("/imageformats/")) found += line.mid(line.lastIndexOf(' ') + 1) + ' ';
  return found;
}

TEST(PlainImageFormat, NamedByTheFirstBytes) {
  struct Case {
    std::vector<std::uint8_t> head;
    const char* format;
  };
  const Case cases[] = {
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, "png"},
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}, ""},  // cut short
      {{'G', 'I', 'F', '8', '9', 'a'}, "gif"},
      {{0xFF, 0xD8, 0xFF, 0xE0}, "jpeg"},
      {{'B', 'M', 0x36, 0x00}, "bmp"},
      {{0, 0, 1, 0, 1, 0}, "ico"},
      {{0, 0, 2, 0, 1, 0}, "cur"},
      {{0, 0, 1, 0, 0, 0}, ""},  // a directory of no images
      {{0, 0, 3, 0, 1, 0}, ""},
      {{'I', 'I', '*', 0}, ""},  // TIFF: left to Qt's plugins
      {{}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::imageFormatFromSignature(c.head), QByteArray(c.format)) << c.format;
}

TEST(PlainImageFormat, PngAndBitmapsLoadNoImagePlugin) {
  ASSERT_EQ(mappedImagePlugins(), "");
  for (const QByteArray& bytes : {redPng(), redBitmap()}) {
    const auto picture = platform::StdPicture::fromData(bytes);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image().pixel(2, 2), QColor(Qt::red).rgba());
  }
  EXPECT_EQ(mappedImagePlugins(), "");
}

}  // namespace
