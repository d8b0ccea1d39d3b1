/*
 * Checks the drawing calls on a 32-bit bottom-up canvas: clipped rectangle fills, half-open lines
 * and the pen position they leave, and 3D edges drawn from system colours. The edge tests cover
 * corner ownership, outer and inner border colours, middle fill and BF_ADJUST. Rectangles are
 * left, top, right, bottom, with right and bottom excluded. Expected pixels come from opaque,
 * which translates a colour the way drawing does before packing it.
 */
#include <gtest/gtest.h>

#include "core/Colors.h"
#include "platform/gdi/Draw.h"

namespace gdi {
namespace {

// Resolves system colours with translateColor, then packs the result as 0xFFRRGGBB, the form a
// drawn pixel takes.
std::uint32_t opaque(core::OleColor c) {
  const core::OleColor t = core::translateColor(c);
  return 0xFF000000u | (core::redOf(t) << 16) | (core::greenOf(t) << 8) | core::blueOf(t);
}

struct Canvas {
  std::unique_ptr<Surface> surface;
  DeviceContext dc;
  Canvas(int w, int h) : surface(Surface::create(w, h, 32, RowOrder::BottomUp)), dc(surface.get()) {}
  std::uint32_t at(int x, int y) const { return surface->pixel(x, y); }
};

TEST(FillRect, FillsClippedRectangleWithTranslatedColour) {
  Canvas c(4, 4);
  // {2,-1,9,2} clipped to the 4x4 canvas fills x 2..3 on rows 0..1. Row 2 is excluded because
  // bottom is exclusive.
  ASSERT_TRUE(fillRect(c.dc, {2, -1, 9, 2}, createSolidBrush(core::kButtonFace)));
  EXPECT_EQ(c.at(2, 0), opaque(core::kButtonFace));
  EXPECT_EQ(c.at(3, 1), opaque(core::kButtonFace));
  EXPECT_EQ(c.at(1, 0), 0u);
  EXPECT_EQ(c.at(2, 2), 0u);
  DeviceContext empty;
  // A device context without a surface refuses the fill.
  EXPECT_FALSE(fillRect(empty, {0, 0, 1, 1}, {}));
}

TEST(Lines, IncludeTheStartAndLeaveOutTheEnd) {
  Canvas c(5, 5);
  ASSERT_TRUE(drawLine(c.dc, {0, 1}, {4, 1}, core::rgb(255, 0, 0)));
  EXPECT_EQ(c.at(0, 1), 0xFFFF0000u);
  EXPECT_EQ(c.at(3, 1), 0xFFFF0000u);
  EXPECT_EQ(c.at(4, 1), 0u);
  c.dc.setPenColor(core::rgb(0, 0, 255));
  c.dc.moveTo({0, 0});
  // lineTo draws from the position set by moveTo with the pen colour, then moves the position to
  // its end point.
  ASSERT_TRUE(lineTo(c.dc, 3, 3));
  EXPECT_EQ(c.at(0, 0), 0xFF0000FFu);
  EXPECT_EQ(c.at(2, 2), 0xFF0000FFu);
  EXPECT_EQ(c.at(3, 3), 0u);
  EXPECT_EQ(c.dc.currentPosition(), (Point{3, 3}));
  ASSERT_TRUE(drawLine(c.dc, {2, 4}, {2, 4}, core::rgb(0, 255, 0)));  // empty line
  EXPECT_EQ(c.at(2, 4), 0u);
}

TEST(DrawEdge, RaisedInnerFrameColoursAndCorners) {
  Canvas c(4, 3);
  Rect r{0, 0, 4, 3};
  // A single raised inner border: top and left in the highlight colour, right and bottom in the
  // shadow colour.
  ASSERT_TRUE(drawEdge(c.dc, r, BDR_RAISEDINNER, BF_RECT));
  const std::uint32_t light = opaque(core::k3DHighlight), dark = opaque(core::kButtonShadow);
  EXPECT_EQ(c.at(0, 0), light);
  EXPECT_EQ(c.at(2, 0), light);
  EXPECT_EQ(c.at(3, 0), dark);   // top-right corner belongs to the right side
  EXPECT_EQ(c.at(0, 1), light);
  EXPECT_EQ(c.at(0, 2), dark);   // bottom-left corner belongs to the bottom side
  EXPECT_EQ(c.at(3, 2), dark);
  EXPECT_EQ(c.at(1, 1), 0u);     // no BF_MIDDLE: inside untouched
  // Without BF_ADJUST the rectangle passed in is left unchanged.
  EXPECT_EQ(r, (Rect{0, 0, 4, 3}));
}

TEST(DrawEdge, EdgeStylesUseOuterThenInnerColours) {
  struct Case {
    unsigned edge;
    core::OleColor outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight;
  } cases[] = {
      {EDGE_RAISED, core::k3DLight, core::k3DDarkShadow, core::k3DHighlight, core::kButtonShadow},
      {EDGE_SUNKEN, core::kButtonShadow, core::k3DHighlight, core::k3DDarkShadow, core::k3DLight},
      {EDGE_ETCHED, core::kButtonShadow, core::k3DHighlight, core::k3DHighlight, core::kButtonShadow},
      {EDGE_BUMP, core::k3DLight, core::k3DDarkShadow, core::k3DDarkShadow, core::k3DLight},
  };
  for (const Case& k : cases) {
    Canvas c(6, 6);
    Rect r{0, 0, 6, 6};
    // Row 2 of a 6x6 canvas crosses both borders: x 0 and 5 are the outer border, x 1 and 4 the
    // inner one, and x 2 the middle fill.
    ASSERT_TRUE(drawEdge(c.dc, r, k.edge, BF_RECT | BF_ADJUST | BF_MIDDLE));
    EXPECT_EQ(c.at(0, 2), opaque(k.outerTopLeft)) << k.edge;
    EXPECT_EQ(c.at(5, 2), opaque(k.outerBottomRight)) << k.edge;
    EXPECT_EQ(c.at(1, 2), opaque(k.innerTopLeft)) << k.edge;
    EXPECT_EQ(c.at(4, 2), opaque(k.innerBottomRight)) << k.edge;
    EXPECT_EQ(c.at(2, 2), opaque(core::kButtonFace)) << k.edge;
    // BF_ADJUST shrinks the rectangle by one pixel per border on each side, so {0,0,6,6} becomes
    // {2,2,4,4}.
    EXPECT_EQ(r, (Rect{2, 2, 4, 4})) << k.edge;
  }
}

TEST(DrawEdge, OnlyTheNamedSidesAreDrawn) {
  Canvas c(4, 4);
  Rect r{0, 0, 4, 4};
  ASSERT_TRUE(drawEdge(c.dc, r, BDR_SUNKENOUTER, BF_TOP | BF_LEFT));
  EXPECT_NE(c.at(0, 0), 0u);
  // Only the top and left sides are drawn, so pixels on the right and bottom sides stay unpainted.
  EXPECT_EQ(c.at(3, 3), 0u);
  EXPECT_EQ(c.at(3, 1), 0u);
}

}  // namespace
}  // namespace gdi
