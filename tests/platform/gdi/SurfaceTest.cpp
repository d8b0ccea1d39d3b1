#include <gtest/gtest.h>

#include <QPainter>

#include "platform/gdi/QtView.h"
#include "platform/gdi/Surface.h"

namespace gdi {
namespace {

TEST(Surface, RefusesSizesAndDepthsASectionCannotHave) {
  EXPECT_EQ(Surface::create(0, 5, 32), nullptr);
  EXPECT_EQ(Surface::create(5, -1, 32), nullptr);
  EXPECT_EQ(Surface::create(5, 5, 16), nullptr);
  EXPECT_EQ(Surface::create(32768, 16384, 32), nullptr);  // 2^31 bytes
}

TEST(Surface, TwentyFourBitRowsArePaddedToFourBytes) {
  auto s = Surface::create(5, 2, 24);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->stride(), 16u);
  EXPECT_EQ(s->byteCount(), 32u);
}

TEST(Surface, BottomUpRowsCountFromTheTopOfThePicture) {
  auto s = Surface::create(2, 3, 32, RowOrder::BottomUp);
  s->setPixel(1, 0, 0x80112233);
  // Picture row 0 is the last memory row.
  const std::uint8_t* lastRow = s->bits() + 2 * s->stride();
  EXPECT_EQ(lastRow[4], 0x33);
  EXPECT_EQ(lastRow[7], 0x80);
  EXPECT_EQ(s->pixel(1, 0), 0x80112233u);
  EXPECT_EQ(s->pixel(2, 0), 0u);
}

TEST(SurfacePainter, DrawsInPictureCoordinatesOnBothRowOrders) {
  for (RowOrder order : {RowOrder::TopDown, RowOrder::BottomUp}) {
    auto s = Surface::create(4, 4, 32, order);
    {
      SurfacePainter p(*s);
      p->fillRect(QRect(0, 0, 4, 1), QColor(255, 0, 0));
    }
    EXPECT_EQ(s->pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(s->pixel(3, 0), 0xFFFF0000u);
    EXPECT_EQ(s->pixel(0, 1), 0u);
    const QImage copy = toQImage(*s);
    EXPECT_EQ(copy.pixel(2, 0), 0xFFFF0000u);
    auto back = fromQImage(copy, order);
    EXPECT_EQ(back->pixel(2, 0), 0xFFFF0000u);
    EXPECT_EQ(back->pixel(2, 3), 0u);
  }
}

// Ours can be wider than any QImage: a picture of 67,108,864 x 1 (within
// the pixel budget) has rows of 2^31 bits. Its copy is none, not a crash.
TEST(SurfacePainter, APictureTooWideForQtCopiesToNone) {
  for (int bits : {32, 24}) {
    auto wide = Surface::create(67108864, 1, bits, RowOrder::TopDown);
    ASSERT_TRUE(wide) << bits;
    EXPECT_TRUE(toQImage(*wide).isNull()) << bits;
  }
}

}  // namespace
}  // namespace gdi
