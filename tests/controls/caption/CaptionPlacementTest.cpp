// Where the caption's text runs land: alignment with and without shadow,
// the outline's one-pixel move, the shadow's offset, the character orders
// of the display types, disabled colours and the see-through mask.
#include "CaptionTestSupport.h"

#include "core/Numbers.h"

#include <gtest/gtest.h>

using namespace captiontest;

namespace {

QImage imageOf(const controls::Caption& c) { return c.surface().image(); }

// The text pixels of a left-aligned run at x = 0, the reference every other
// placement is a shift of.
QRegion leftAlignedText(const QString& text) {
  auto c = plainCaption(text);
  return regionOfColor(imageOf(*c), kText);
}

struct AlignmentCase {
  int aligmend;
  bool shadowed;
};

class CaptionAlignment : public testing::TestWithParam<AlignmentCase> {};

TEST_P(CaptionAlignment, TextLandsWhereThePlacementRuleSays) {
  const AlignmentCase param = GetParam();
  const QString text = QStringLiteral("Ping: 23ms");
  const QRegion reference = leftAlignedText(text);
  ASSERT_FALSE(reference.isEmpty());

  auto c = plainCaption(text);
  c->setCaptionShadowed(param.shadowed);
  c->setCaptionAligmend(param.aligmend);
  const double sw = c->surface().scaleWidth(), sh = c->surface().scaleHeight();
  const double tw = c->TextWidth(text), th = c->TextHeight(text);  // no outline: no allowance
  const double baseY = core::fix(sh / 2 - th / 2);
  double cx = 0, cy = baseY;
  switch (param.aligmend) {
    case 1:
      cx = param.shadowed ? core::fix((sw - 45) / 2 - tw / 2) : core::fix(sw / 2 - tw / 2);
      cy = param.shadowed ? core::fix((sh - 30) / 2 - th / 2) : baseY;
      break;
    case 2:
      cx = param.shadowed ? core::fix(sw - tw) - 45 : core::fix(sw - tw);
      cy = param.shadowed ? baseY - 30 : baseY;
      break;
    default:
      break;
  }
  const QRegion text_pixels = regionOfColor(imageOf(*c), kText);
  EXPECT_TRUE(samePixels(text_pixels, reference.translated(px(cx), px(cy) - px(baseY))))
      << "aligmend " << param.aligmend << " shadowed " << param.shadowed;
}

INSTANTIATE_TEST_SUITE_P(Placements, CaptionAlignment,
                         testing::Values(AlignmentCase{0, false}, AlignmentCase{0, true},
                                         AlignmentCase{1, false}, AlignmentCase{1, true},
                                         AlignmentCase{2, false}, AlignmentCase{2, true}));

TEST(CaptionDecorations, OutlineMovesTheTextOnePixelAndShadowStaysAtTheUnoutlinedSpot) {
  const QString text = QStringLiteral("Wq8");
  const QRegion base = leftAlignedText(text);

  auto c = plainCaption(text);
  c->setCaptionShadowed(true);
  c->setCaptionOutlined(true);
  const QImage image = imageOf(*c);
  const QRegion textPixels = regionOfColor(image, kText);
  EXPECT_TRUE(samePixels(textPixels, base.translated(1, 1)));

  QRegion ring;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      if (dx || dy) ring += base.translated(1 + dx, 1 + dy);
  EXPECT_TRUE(samePixels(regionOfColor(image, kOutline), ring - textPixels));
  // The shadow is printed first at +45/+45 twips (3 pixels) from the
  // unoutlined position; outline and text cover parts of it.
  EXPECT_TRUE(samePixels(regionOfColor(image, kShadow), base.translated(3, 3) - ring - textPixels));
}

TEST(CaptionDecorations, DisabledControlDrawsGreyOutlineNoShadowAndLightText) {
  const QString text = QStringLiteral("Off");
  const QRegion base = leftAlignedText(text);
  auto c = plainCaption(text);
  c->setCaptionShadowed(true);
  c->setCaptionOutlined(true);
  c->setEnabledFlag(false);
  const QImage image = imageOf(*c);
  const QRegion textPixels = regionOfColor(image, 0xE0E0E0);
  EXPECT_TRUE(samePixels(textPixels, base.translated(1, 1)));
  QRegion ring;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      if (dx || dy) ring += base.translated(1 + dx, 1 + dy);
  EXPECT_TRUE(samePixels(regionOfColor(image, 0x808080), ring - textPixels));  // no shadow beyond the ring
  EXPECT_TRUE(regionOfColor(image, kText).isEmpty());
  EXPECT_TRUE(regionOfColor(image, kOutline).isEmpty());
}

TEST(CaptionDisplayTypes, ReversedAndVerticalOrders) {
  auto drawn = [](const QString& text, int type) {
    auto c = plainCaption(text, 2400, 2400);
    c->setDisplayType(type);
    return imageOf(*c);
  };
  // 1: one line, last character first.
  EXPECT_EQ(drawn("AbZ", 1), drawn("ZbA", 0));
  // 3: one character per line, last character at the top.
  EXPECT_EQ(drawn("AbZ", 3), drawn("ZbA", 2));

  // 2: the first character on top, each centred on its own.
  auto column = plainCaption("AbZ", 2400, 2400);
  column->setDisplayType(2);
  const double sw = column->surface().scaleWidth();
  const double lineHeight = column->TextHeight("A");
  double y = 0;  // no outline: the column starts at allowance 0 + top inset 0
  for (const QString& ch : {QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("Z")}) {
    auto single = plainCaption(ch, 2400, 2400);
    single->setCaptionAligmend(3);  // "other": placed exactly at (x, y)
    single->setCaptionShadowed(false);
    // Draw the single character where the column rule puts it.
    const double x = core::fix(sw / 2 - single->TextWidth(ch) / 2);
    const QRegion expected = regionOfColor(imageOf(*single), kText).translated(px(x), px(y));
    const QRect band(0, px(y), column->width(), px(lineHeight));
    EXPECT_TRUE(samePixels(regionOfColor(imageOf(*column), kText) & band, expected & band)) << ch.toStdString();
    y += lineHeight;
  }
}

TEST(CaptionMask, BackgroundPixelsAreSeeThroughAndNotHit) {
  auto c = plainCaption("Mask");
  c->setCaptionOutlined(true);
  c->setTransparent(true);
  const QImage image = imageOf(*c);
  const QRegion visible = QRegion(c->rect()) - regionOfColor(image, kBack);
  EXPECT_TRUE(samePixels(c->mask(), visible));
  EXPECT_FALSE(c->mask().contains(QPoint(0, 0)));

  c->setTransparent(false);
  EXPECT_TRUE(c->mask().isEmpty());  // opaque again: no mask at all
}

TEST(CaptionMask, TransparentCaptionLeavesOnlyTheOutline) {
  auto c = plainCaption("Holes");
  c->setCaptionOutlined(true);
  c->setTransparent(true);
  const QRegion textPixels = regionOfColor(imageOf(*c), kText);
  c->setCaptionTransparent(true);
  const QImage image = imageOf(*c);
  EXPECT_TRUE(regionOfColor(image, kText).isEmpty());
  // The glyphs are now in the background colour, so they are holes too.
  EXPECT_TRUE((c->mask() & textPixels).isEmpty());
  EXPECT_TRUE(samePixels(c->mask(), regionOfColor(image, kOutline)));
}

TEST(CaptionMask, EmptyDrawingHidesEverything) {
  auto c = plainCaption("");
  c->setTransparent(true);
  c->setCaption("");
  EXPECT_TRUE((c->mask() & QRegion(c->rect())).isEmpty());
}

}  // namespace
