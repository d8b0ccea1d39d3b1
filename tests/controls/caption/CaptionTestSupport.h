// Shared pieces of the caption control's tests: a control set up with plain
// colours so that every kind of pixel (text, outline, shadow, background)
// can be told apart, and pixel sets as regions.
#pragma once

#include "controls/caption/Caption.h"
#include "core/Colors.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>

#include <cmath>
#include <memory>

namespace captiontest {

inline constexpr core::OleColor kBack = 0x000000;
inline constexpr core::OleColor kText = core::rgb(255, 0, 0);
inline constexpr core::OleColor kOutline = core::rgb(0, 255, 0);
inline constexpr core::OleColor kShadow = 0x808080;

inline platform::FontDesc testFont() {
  platform::FontDesc font;
  font.name = QStringLiteral("DejaVu Sans");
  font.size = 12;
  font.bold = true;
  font.weight = 700;
  return font;
}

// A new control of the given size in twips with distinguishable colours,
// no shadow and no outline (tests switch on what they look at).
inline std::unique_ptr<controls::Caption> plainCaption(const QString& text, double widthTwips = 2400,
                                                       double heightTwips = 900) {
  auto caption = std::make_unique<controls::Caption>();
  caption->setAmbient(QStringLiteral("Caption1"), testFont());
  caption->InitProperties();
  caption->resizeTwips(widthTwips, heightTwips);
  caption->setBackColor(kBack);
  caption->setCaptionINColor(kText);
  caption->setCaptionOUTColor(kOutline);
  caption->setCaptionShadowed(false);
  caption->setCaptionOutlined(false);
  caption->setCaption(text);
  return caption;
}

// The pixels of image whose RGB equals colour (&H00BBGGRR).
inline QRegion regionOfColor(const QImage& image, core::OleColor colour) {
  const QRgb want = qRgb(core::redOf(colour), core::greenOf(colour), core::blueOf(colour)) & 0xFFFFFF;
  QRegion region;
  for (int y = 0; y < image.height(); ++y) {
    int x = 0;
    while (x < image.width()) {
      while (x < image.width() && (image.pixel(x, y) & 0xFFFFFF) != want) ++x;
      const int start = x;
      while (x < image.width() && (image.pixel(x, y) & 0xFFFFFF) == want) ++x;
      if (x > start) region += QRect(start, y, x - start, 1);
    }
  }
  return region;
}

inline QRgb rgbAt(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }
inline QRgb qrgbOf(core::OleColor colour) {
  const core::OleColor c = core::translateColor(colour);
  return qRgb(core::redOf(c), core::greenOf(c), core::blueOf(c)) & 0xFFFFFF;
}

// Twips to the pixel they fall on (the control rounds to the nearest).
inline int px(double twips) { return static_cast<int>(std::lround(twips / 15.0)); }

}  // namespace captiontest

namespace captiontest {

// Regions compare by the pixels they cover (QRegion's == also compares how
// the rectangles were split). On failure, says how many pixels differ.
inline testing::AssertionResult samePixels(const QRegion& actual, const QRegion& expected) {
  const QRegion difference = actual ^ expected;
  if (difference.isEmpty()) return testing::AssertionSuccess();
  int count = 0;
  for (const QRect& r : difference) count += r.width() * r.height();
  const QRect box = difference.boundingRect();
  return testing::AssertionFailure() << count << " pixels differ, within (" << box.x() << "," << box.y() << ") "
                                     << box.width() << "x" << box.height();
}

}  // namespace captiontest
