// The caption's 3D frames and gradient: every line of the seven frame
// styles against the frame tables (transcribed here independently), the
// insets, and the gradient's first and last lines with its origin rule.
#include "CaptionTestSupport.h"

#include "core/Numbers.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace captiontest;

namespace {

// The frame tables: "colour x1,y1 x2,y2" per line, W and H the extents.
struct FrameCase {
  int borders;
  int inset;
  const char* lines;
};

const FrameCase kFrames[] = {
    {1, 30, "shadow 0,0 W,0; dark 0,15 W,15; shadow 0,0 0,H; dark 15,15 15,H; highlight W-15,0 W-15,H; "
            "light W-30,15 W-30,H; highlight 15,H-15 W-15,H-15; light 30,H-30 W-30,H-30"},
    {2, 30, "highlight 0,0 W-15,0; dark 0,15 W-15,15; highlight 0,0 0,H-15; dark 15,15 15,H-15; "
            "highlight W-30,0 W-30,H-15; dark W-15,0 W-15,H; dark 0,H-15 W,H-15; highlight 30,H-30 W-15,H-30"},
    {3, 45, "highlight 0,0 W,0; shadow 0,15 W,15; dark 0,30 W,30; highlight 0,0 0,H; shadow 15,15 15,H; "
            "dark 30,30 30,H-45; dark W-15,0 W-15,H; shadow W-30,15 W-30,H; highlight W-45,30 W-45,H; "
            "dark 0,H-15 W-15,H-15; shadow 30,H-30 W-30,H-30; highlight 30,H-45 W-45,H-45"},
    {4, 60, "highlight 0,0 W,0; light 0,15 W,15; shadow 0,30 W,30; dark 0,45 W,45; highlight 0,0 0,H; "
            "light 15,15 15,H; shadow 30,30 30,H; dark 45,45 45,H; dark W-15,0 W-15,H; shadow W-30,15 W-30,H; "
            "light W-45,30 W-45,H; highlight W-60,45 W-60,H; dark 0,H-15 W-15,H-15; shadow 15,H-30 W-30,H-30; "
            "light 30,H-45 W-45,H-45; highlight 45,H-60 W-60,H-60"},
    {5, 15, "dark 0,0 W,0; dark 0,0 0,H; dark W-15,0 W-15,H; dark 15,H-15 W-15,H-15"},
    {6, 45, "dark 0,0 W,0; shadow 0,15 W,15; light 0,30 W,30; dark 0,0 0,H; shadow 15,15 15,H; light 30,30 30,H; "
            "dark W-15,0 W-15,H; shadow W-30,15 W-30,H; light W-45,30 W-45,H; dark 15,H-15 W-15,H-15; "
            "shadow 30,H-30 W-30,H-30; light 45,H-45 W-45,H-45"},
    {7, 60, "dark 0,0 W,0; shadow 0,15 W,15; light 0,30 W,30; highlight 0,45 W,45; dark 0,0 0,H; "
            "shadow 15,15 15,H; light 30,30 30,H; highlight 45,45 45,H; dark W-15,0 W-15,H; shadow W-30,15 W-30,H; "
            "light W-45,30 W-45,H; highlight W-60,45 W-60,H; dark 15,H-15 W-15,H-15; shadow 30,H-30 W-30,H-30; "
            "light 45,H-45 W-45,H-45; highlight 60,H-60 W-60,H-60"},
};

int coordinate(const QString& term, int extent, QChar name) {
  if (term.startsWith(name)) return extent - (term.size() > 1 ? term.mid(2).toInt() : 0);
  return term.toInt();
}

core::OleColor colourNamed(const QString& name) {
  if (name == "shadow") return 0x80000010;
  if (name == "dark") return 0x80000015;
  if (name == "highlight") return 0x80000014;
  return 0x80000016;  // light
}

// Draws the table's axis-aligned lines (start included, end left out) on
// a black picture, later lines over earlier ones.
QImage expectedFrame(const FrameCase& frame, int widthPixels, int heightPixels) {
  QImage image(widthPixels, heightPixels, QImage::Format_RGB32);
  image.fill(Qt::black);
  const int w = widthPixels * 15, h = heightPixels * 15;
  for (const QString& layout : QString::fromLatin1(frame.lines).split("; ")) {
    const QStringList parts = layout.split(' ');
    const QStringList from = parts[1].split(','), to = parts[2].split(',');
    const int x1 = px(coordinate(from[0], w, 'W')), y1 = px(coordinate(from[1], h, 'H'));
    const int x2 = px(coordinate(to[0], w, 'W')), y2 = px(coordinate(to[1], h, 'H'));
    const QRgb colour = qrgbOf(colourNamed(parts[0])) | 0xFF000000;
    const int stepX = x2 > x1 ? 1 : (x2 < x1 ? -1 : 0), stepY = y2 > y1 ? 1 : (y2 < y1 ? -1 : 0);
    for (int x = x1, y = y1; x != x2 || y != y2; x += stepX, y += stepY) {
      if (image.rect().contains(x, y)) image.setPixel(x, y, colour);
    }
  }
  return image;
}

TEST(CaptionFrames, EveryLineOfEveryStyleAndItsInsets) {
  for (const FrameCase& frame : kFrames) {
    auto c = plainCaption("", 1500, 900);  // an empty caption draws the frame alone
    c->setBorders(frame.borders);
    const QImage drawn = c->surface().image().convertToFormat(QImage::Format_RGB32);
    const QImage expected = expectedFrame(frame, c->width(), c->height());
    EXPECT_EQ(drawn, expected) << "Borders " << frame.borders;
    EXPECT_EQ(c->insets().left, frame.inset) << "Borders " << frame.borders;
    EXPECT_EQ(c->insets().top, frame.inset);
    EXPECT_EQ(c->insets().right, frame.inset);
    EXPECT_EQ(c->insets().bottom, frame.inset);
  }
}

TEST(CaptionFrames, UnknownStyleDrawsNothingAndKeepsTheInsets) {
  auto c = plainCaption("", 1500, 900);
  c->setBorders(4);
  c->setBorders(9);
  EXPECT_EQ(c->insets().left, 60);
  EXPECT_EQ(c->insets().bottom, 60);
  EXPECT_TRUE(samePixels(regionOfColor(c->surface().image(), kBack), QRegion(c->rect())));
  c->setBorders(0);
  EXPECT_EQ(c->insets().left, 0);
}

// One gradient channel at step i, as the rule computes it.
int channelAt(int nearValue, int farValue, double divisor, double i) {
  return static_cast<int>(core::roundHalfEven(nearValue + i * (farValue - nearValue) / divisor));
}

TEST(CaptionGradient, LeftToRightFirstAndLastColumnsWithoutBorder) {
  auto c = plainCaption("", 3000, 600);
  c->setCaptionGradientStart(core::rgb(0, 40, 250));
  c->setCaptionGradientEnds(core::rgb(200, 240, 10));
  c->setCaptionGradientTyp(1);
  const QImage image = c->surface().image();
  const double wg = c->surface().scaleWidth();  // no border: the whole width, origin 0
  const int lastStep = static_cast<int>((wg - 1) / 15);
  const double lastI = 1 + 15.0 * lastStep;
  EXPECT_EQ(rgbAt(image, 0, 5), qRgb(channelAt(0, 200, wg, 1), channelAt(40, 240, wg, 1), channelAt(250, 10, wg, 1)) & 0xFFFFFF);
  EXPECT_EQ(rgbAt(image, px(lastI), 5),
            qRgb(channelAt(0, 200, wg, lastI), channelAt(40, 240, wg, lastI), channelAt(250, 10, wg, lastI)) & 0xFFFFFF);
  // The far colour is approached: the last column is within one step of it.
  EXPECT_NEAR(qRed(image.pixel(px(lastI), 5)), 200, 2);

  c->setCaptionGradientchangeColor(true);  // swapped: the far colour starts
  EXPECT_EQ(rgbAt(c->surface().image(), 0, 5),
            qRgb(channelAt(200, 0, wg, 1), channelAt(240, 40, wg, 1), channelAt(10, 250, wg, 1)) & 0xFFFFFF);
}

TEST(CaptionGradient, TopToBottomStartsAtTheOriginTheLastRedrawLeft) {
  auto c = plainCaption("", 1500, 1500);
  c->setCaptionGradientStart(core::rgb(0, 0, 0));
  c->setCaptionGradientEnds(core::rgb(0, 0, 255));
  c->setBorders(5);  // inset 15; this redraw still starts the gradient at origin 0
  c->setCaptionGradientTyp(2);  // now from the origin (15, 15) recorded by the previous redraw
  const double sh = c->surface().scaleHeight();
  const double hg = sh - 30;
  const double divisor = hg + 15;  // the origin is part of the divisor
  const QImage image = c->surface().image();
  // Row oy + 1 twips is pixel row 1; it spans from x = 15 twips.
  EXPECT_EQ(rgbAt(image, 5, 1), qRgb(0, 0, channelAt(0, 255, divisor, 1)) & 0xFFFFFF);
  const int lastStep = static_cast<int>((hg - 1) / 15);
  const double lastI = 1 + 15.0 * lastStep;
  const int lastRow = px(15 + lastI);
  EXPECT_EQ(rgbAt(image, 5, lastRow), qRgb(0, 0, channelAt(0, 255, divisor, lastI)) & 0xFFFFFF);
  // With a border the last line stops short of the far colour.
  EXPECT_LT(qBlue(image.pixel(5, lastRow)), channelAt(0, 255, hg, lastI));
  // The frame is drawn over the gradient.
  EXPECT_EQ(rgbAt(image, 0, 5), qrgbOf(0x80000015));
}

}  // namespace
