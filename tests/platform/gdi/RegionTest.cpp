/*
 * Checks gdi::Region, which keeps its pixels as rectangles whose right and bottom edges are
 * excluded. The tests build canonical bands from rectangle lists, take unions, offset regions and
 * test single points. They also read region data buffers through extCreateRegion, cut rounded
 * rectangles, and convert regions to a QRegion covering the same pixels. Equality compares the
 * stored rectangles, so regions built in different ways must end in the same bands.
 */
#include <gtest/gtest.h>

#include "platform/gdi/QtView.h"
#include "platform/gdi/Region.h"

namespace gdi {
namespace {

TEST(Region, OverlappingRectanglesBecomeCanonicalBands) {
  const Rect input[] = {{0, 0, 4, 2}, {2, 1, 6, 3}};
  const Region r = Region::fromRects(input);
  // Rows 0–1 hold only the first rectangle (x 0–4). Row 1–2 holds both, merged to x 0–6. Row 2–3
  // holds only the second (x 2–6).
  const std::vector<Rect> expected = {{0, 0, 4, 1}, {0, 1, 6, 2}, {2, 2, 6, 3}};
  EXPECT_EQ(r.rects(), expected);
  // Stacked equal rows merge into one rectangle; order of input does not matter.
  const Rect rows[] = {{1, 2, 5, 3}, {1, 0, 5, 1}, {1, 1, 5, 2}};
  // The expected rectangle has its corners swapped, so fromRect must order them into {1, 0, 5, 3},
  // which is the three stacked rows merged.
  EXPECT_EQ(Region::fromRects(rows), Region::fromRect({5, 3, 1, 0}));
}

TEST(Region, UnionOffsetBoxAndPointTest) {
  Region a = Region::fromRect({0, 0, 2, 2});
  const Region b = Region::fromRect({5, 1, 7, 4});
  Region u = a.united(b);
  EXPECT_EQ(u.boundingBox(), (Rect{0, 0, 7, 4}));
  EXPECT_TRUE(u.contains(1, 1));
  EXPECT_FALSE(u.contains(2, 1));  // right edge excluded
  // (3, 2) lies in the gap between the two boxes: inside the bounding box but outside the region.
  EXPECT_FALSE(u.contains(3, 2));
  EXPECT_TRUE(u.contains(6, 3));
  // Shifting by (10, -1) moves the pixel (6, 3) to (16, 2).
  u.offset(10, -1);
  EXPECT_TRUE(u.contains(16, 2));
  EXPECT_FALSE(u.contains(6, 3));
  // An empty region's bounding box is a default Rect, and a union with it leaves the other region
  // unchanged.
  EXPECT_EQ(Region().boundingBox(), Rect{});
  EXPECT_EQ(Region().united(a), a);
}

TEST(ExtCreateRegion, ReadsRectangleDataAndRefusesBadHeaders) {
  const Rect rects[] = {{0, 0, 3, 1}, {1, 1, 2, 2}};
  RegionDataHeader header;
  header.count = 2;
  // regionSize is the byte count of the rectangle data for two rectangles; with the header it
  // makes the 64 bytes asserted below.
  header.regionSize = 32;
  auto data = regionData(header, rects);
  ASSERT_EQ(data.size(), 64u);
  auto region = extCreateRegion(data);
  ASSERT_TRUE(region);
  EXPECT_EQ(*region, Region::fromRects(rects));

  header.count = 3;  // more rectangles than the data holds
  EXPECT_FALSE(extCreateRegion(regionData(header, rects)));
  header.count = 2;
  // Type 2 is refused although the count and the size fit.
  header.type = 2;
  EXPECT_FALSE(extCreateRegion(regionData(header, rects)));
  // The good buffer cut to 20 of its 64 bytes is refused.
  EXPECT_FALSE(extCreateRegion(std::span<const std::uint8_t>(data.data(), 20)));
}

TEST(RoundRectRegion, CutsSymmetricCornersInsideTheRectangle) {
  const Region r = Region::roundRect(1, 1, 41, 21, 10, 10);
  EXPECT_EQ(r.boundingBox(), (Rect{1, 1, 41, 21}));
  EXPECT_FALSE(r.contains(0, 5));      // the region starts at pixel 1
  EXPECT_FALSE(r.contains(1, 1));      // corners are cut
  EXPECT_FALSE(r.contains(40, 20));
  EXPECT_TRUE(r.contains(6, 1));       // middle of the top edge
  EXPECT_TRUE(r.contains(1, 10));      // middle of the left edge
  EXPECT_TRUE(r.contains(40, 10));
  EXPECT_FALSE(r.contains(41, 10));
  // Mirror symmetry: every row span has a mirrored partner.
  for (int y = 1; y < 21; ++y)
    for (int x = 1; x < 41; ++x) {
      // x pairs with 41 − x and y with 21 − y, mirroring pixels 1..40 and 1..20 about the centre,
      // so all four corners must be cut alike.
      EXPECT_EQ(r.contains(x, y), r.contains(41 - x, y)) << x << "," << y;
      EXPECT_EQ(r.contains(x, y), r.contains(x, 21 - y)) << x << "," << y;
    }
}

TEST(RoundRectRegion, TinyCornersGiveAPlainRectangleAndHugeOnesAnEllipse) {
  EXPECT_EQ(Region::roundRect(0, 0, 10, 5, 0, 0), Region::fromRect({0, 0, 10, 5}));
  // A corner of 1 by 1 removes no pixel.
  EXPECT_EQ(Region::roundRect(0, 0, 10, 5, 1, 1), Region::fromRect({0, 0, 10, 5}));
  // Corners larger than the rectangle leave the inscribed ellipse: the centre and the edge
  // midpoints are in, a pixel near the corner is out.
  const Region ellipse = Region::roundRect(0, 0, 20, 20, 100, 100);
  EXPECT_TRUE(ellipse.contains(10, 10));
  EXPECT_FALSE(ellipse.contains(1, 1));
  EXPECT_TRUE(ellipse.contains(0, 10));
  EXPECT_TRUE(ellipse.contains(10, 0));
}

}  // namespace
}  // namespace gdi

namespace gdi {
namespace {

TEST(Region, AsQRegionCoversTheSamePixels) {
  const Region r = Region::roundRect(1, 1, 31, 21, 12, 12);
  const QRegion q = toQRegion(r);
  // The scan runs one pixel beyond the region's box on every side, so any extra pixel in the
  // QRegion fails the test as well.
  for (int y = -1; y < 23; ++y)
    for (int x = -1; x < 33; ++x) ASSERT_EQ(q.contains(QPoint(x, y)), r.contains(x, y)) << x << "," << y;
  EXPECT_TRUE(toQRegion(Region()).isEmpty());
}

}  // namespace
}  // namespace gdi
