/*
 * Checks that readMetafileInfo sizes placeable, plain and enhanced metafiles from their headers,
 * and that the player puts shapes, bitmaps, clips and text on the pixels their coordinates name.
 * Each test builds bytes with WmfWriter or EmfWriter, renders them through play into an image of a
 * chosen size, and inspects single pixels or the box drawnBox returns. One picture drawn both ways
 * must give identical pixels, and replaying at a larger size shows that shapes scale as vectors.
 */
#include "MetafileWriter.h"
#include "PlayerFixtures.h"
#include "platform/metafile/MetafileFormat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace metafiletest;
namespace mf = platform::metafile;

constexpr QRgb kBlue = 0xFF0000FFu;
constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kGreen = 0xFF00FF00u;
constexpr QRgb kNone = 0;

// A blue rectangle without outline on a 200 x 100 unit picture.
Bytes blueRectangleWmf() {
  WmfWriter w;
  // Pen style 5 draws no outline, so the painted box is exactly the fill.
  w.createPen(5, 0, 0).selectObject(0).createBrush(0, rgb(0, 0, 255)).selectObject(1).rectangle(20, 20, 80, 60);
  return w.placeable(0, 0, 200, 100, 96);
}

TEST(MetafileHeader, PlaceableSizesComeFromBoxAndUnitsPerInch) {
  WmfWriter w;
  w.rectangle(0, 0, 10, 10);
  // 1440 x 720 units at 1440 per inch are 1 x 0.5 inch: 2540 x 1270 HIMETRIC, or 96 x 48 pixels at
  // 96 dpi.
  const auto info = mf::readMetafileInfo(w.placeable(0, 0, 1440, 720, 1440));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->kind, mf::MetafileKind::Wmf);
  EXPECT_TRUE(info->placeable);
  EXPECT_TRUE(info->checksumValid);
  EXPECT_EQ(info->widthHimetric, 2540);  // one inch
  EXPECT_EQ(info->heightHimetric, 1270);
  EXPECT_EQ(mf::metafilePixelWidth(*info), 96);
  EXPECT_EQ(mf::metafilePixelHeight(*info), 48);
}

TEST(MetafileHeader, EnhancedSizeIsItsFrame) {
  EmfWriter e;
  e.rectangle(0, 0, 10, 10);
  // 5292 HIMETRIC units are 200 pixels at 96 dpi (200 * 2540 / 96 = 5291.7, rounded), and 2646 are
  // 100.
  const auto info = mf::readMetafileInfo(e.bytes(0, 0, 5292, 2646));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->kind, mf::MetafileKind::Emf);
  EXPECT_EQ(info->widthHimetric, 5292);
  EXPECT_EQ(info->heightHimetric, 2646);
  EXPECT_EQ(mf::metafilePixelWidth(*info), 200);
  EXPECT_EQ(mf::metafilePixelHeight(*info), 100);
}

TEST(MetafileHeader, PlainWindowsMetafileTakesItsSizeFromTheWindow) {
  WmfWriter w;
  w.setMapMode(8).setWindowOrg(0, 0).setWindowExt(192, 96).rectangle(0, 0, 10, 10);
  // Without a placeable header, the anisotropic window's 192 x 96 extent becomes the size in
  // pixels.
  const auto info = mf::readMetafileInfo(w.standard());
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->placeable);
  EXPECT_EQ(mf::metafilePixelWidth(*info), 192);
  EXPECT_EQ(mf::metafilePixelHeight(*info), 96);
}

TEST(MetafileHeader, BadChecksumIsToleratedButNoted) {
  Bytes bytes = blueRectangleWmf();
  // Byte 20 lies in the last word of the 22-byte placeable header, its checksum; flipping bits
  // there must only clear checksumValid.
  bytes[20] ^= 0x55;
  const auto info = mf::readMetafileInfo(bytes);
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->checksumValid);
}

TEST(MetafilePlayer, DrawsAtKnownCoordinatesAndScalesAsVectors) {
  const Bytes bytes = blueRectangleWmf();
  mf::PlayResult result{};
  const QImage small = play(bytes, 200, 100, &result);
  EXPECT_EQ(result, mf::PlayResult::Completed);
  EXPECT_EQ(small.pixel(50, 40), kBlue);
  EXPECT_EQ(small.pixel(21, 21), kBlue);
  EXPECT_EQ(small.pixel(18, 40), kNone);
  EXPECT_EQ(small.pixel(82, 40), kNone);
  // With no outline the right and bottom edges stay out: 20..80 fills 60 columns and 20..60 fills
  // 40 rows.
  EXPECT_EQ(drawnBox(small), QRect(20, 20, 60, 40));
  // Twice the size: the rectangle doubles, it is not a scaled bitmap.
  const QImage large = play(bytes, 400, 200);
  EXPECT_EQ(drawnBox(large), QRect(40, 40, 120, 80));
}

// One rectangle that should land on target pixels (40, 40)-(120, 100) of a
// 200 x 200 picture at 96 dpi, written in each mapping mode's units.
struct MappingCase {
  const char* name;
  int mode;
  int windowOrgX, windowOrgY, windowExtX, windowExtY, viewportExtX, viewportExtY;
  int left, top, right, bottom;
};

// Pixels at 96 dpi to a fixed mode's units (y grows upwards there).
int units(double pixels, double unitsPerInch) { return static_cast<int>(std::lround(pixels * unitsPerInch / 96.0)); }

std::vector<MappingCase> mappingCases() {
  // Anisotropic maps window (100, 50) to viewport 0 at 0.2 per unit both ways: left (300 - 100) *
  // 0.2 = 40, bottom (550 - 50) * 0.2 = 100. Isotropic shrinks both scales to 0.1, so 400 becomes
  // 40 and 1000 becomes 100.
  std::vector<MappingCase> cases = {
      {"text", 1, 0, 0, 0, 0, 0, 0, 40, 40, 120, 100},
      // Equal units both ways: the viewport's smaller scale (0.1) wins.
      {"isotropic", 7, 0, 0, 1000, 1000, 200, 100, 400, 400, 1200, 1000},
      {"anisotropic", 8, 100, 50, 1000, 500, 200, 100, 300, 250, 700, 550},
  };
  const struct { const char* name; int mode; double perInch; } fixed[] = {
      {"low metric", 2, 254}, {"high metric", 3, 2540}, {"low English", 4, 100}, {"high English", 5, 1000},
      {"twips", 6, 1440}};
  // Fixed modes use inch-based units with y growing upwards, so tops and bottoms are negated; in
  // low metric, 40 pixels become lround(40 * 254 / 96) = 106 units.
  for (const auto& f : fixed)
    cases.push_back({f.name, f.mode, 0, 0, 0, 0, 0, 0, units(40, f.perInch), -units(40, f.perInch),
                     units(120, f.perInch), -units(100, f.perInch)});
  return cases;
}

void expectRectangleAt(const QImage& image, const char* what) {
  SCOPED_TRACE(what);
  const QRect box = drawnBox(image);
  // Each edge may be one pixel off from rounding; right() and bottom() of a QRect are inclusive,
  // hence the added 1.
  EXPECT_NEAR(box.left(), 40, 1);
  EXPECT_NEAR(box.top(), 40, 1);
  EXPECT_NEAR(box.right() + 1, 120, 1);
  EXPECT_NEAR(box.bottom() + 1, 100, 1);
  EXPECT_EQ(image.pixel(80, 70), kRed);
}

TEST(MetafilePlayer, EveryMappingModePlacesTheShape) {
  for (const MappingCase& c : mappingCases()) {
    WmfWriter w;
    w.setMapMode(c.mode);
    EmfWriter e;
    e.setMapMode(c.mode);
    // Only modes 7 and 8 take window and viewport extents; the other modes ignore them.
    if (c.mode >= 7) {
      w.setWindowOrg(c.windowOrgX, c.windowOrgY).setWindowExt(c.windowExtX, c.windowExtY);
      w.setViewportOrg(0, 0).setViewportExt(c.viewportExtX, c.viewportExtY);
      e.setWindowOrg(c.windowOrgX, c.windowOrgY).setWindowExt(c.windowExtX, c.windowExtY);
      e.setViewportOrg(0, 0).setViewportExt(c.viewportExtX, c.viewportExtY);
    }
    w.createPen(5, 0, 0).selectObject(0).createBrush(0, rgb(255, 0, 0)).selectObject(1);
    w.rectangle(c.left, c.top, c.right, c.bottom);
    // The enhanced side uses the stock null pen and puts its brush in handle 1, because handle 0
    // of an enhanced metafile's object table is reserved.
    e.selectObject(0x80000008u).createBrush(1, 0, rgb(255, 0, 0)).selectObject(1);
    e.rectangle(c.left, c.top, c.right, c.bottom);
    expectRectangleAt(play(w.placeable(0, 0, 200, 200, 96), 200, 200), (std::string("wmf ") + c.name).c_str());
    expectRectangleAt(play(e.bytes(0, 0, 5292, 5292), 200, 200), (std::string("emf ") + c.name).c_str());
  }
}

// The same drawing as a placeable Windows metafile and as an enhanced one.
template <typename Writer>
void drawScene(Writer& w, bool enhanced) {
  // Windows-metafile objects take the lowest free slot in creation order, so only the enhanced
  // writer is given an index; selectObject names the same slot in both, and enhanced handles start
  // one higher.
  auto pen = [&](int index, int style, int width, std::uint32_t color) {
    if constexpr (std::is_same_v<Writer, EmfWriter>) w.createPen(index, style, width, color).selectObject(index);
    else w.createPen(style, width, color).selectObject(index);
  };
  auto brush = [&](int index, int style, std::uint32_t color, int hatch) {
    if constexpr (std::is_same_v<Writer, EmfWriter>) w.createBrush(index, style, color, hatch).selectObject(index);
    else w.createBrush(style, color, hatch).selectObject(index);
  };
  const int base = enhanced ? 1 : 0;
  pen(base + 0, 0, 3, rgb(0, 0, 0));
  brush(base + 1, 0, rgb(255, 0, 0), 0);
  w.rectangle(10, 10, 70, 50);
  brush(base + 2, 0, rgb(0, 255, 0), 0);
  w.ellipse(90, 10, 150, 70);
  w.roundRect(20, 80, 90, 130, 20, 20);
  brush(base + 3, 2, rgb(0, 0, 255), 3);  // hatched
  // Pie box 110..190 x 90..170, centred at (150, 130); the start radial points right through (190,
  // 130) and the end radial points up through (150, 90).
  w.pie(110, 90, 190, 170, 190, 130, 150, 90);
  w.moveTo(5, 190);
  w.lineTo(195, 150);
}

TEST(MetafilePlayer, PlaceableAndEnhancedOfOneDrawingGiveTheSamePixels) {
  WmfWriter w;
  drawScene(w, false);
  EmfWriter e;
  drawScene(e, true);
  // 240 pixels at 96 dpi are exactly 6350 HIMETRIC units, so both frames
  // map onto the target with the same scale.
  const QImage fromWmf = play(w.placeable(0, 0, 240, 240, 96), 240, 240);
  const QImage fromEmf = play(e.bytes(0, 0, 6350, 6350), 240, 240);
  ASSERT_FALSE(drawnBox(fromWmf).isEmpty());
  int differing = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 240; ++x) differing += fromWmf.pixel(x, y) != fromEmf.pixel(x, y);
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(fromWmf.pixel(40, 30), kRed);
  EXPECT_EQ(fromWmf.pixel(120, 40), kGreen);
  EXPECT_EQ(fromWmf.pixel(55, 105), kGreen);  // round rectangle, same brush
  // The hatched pie: blue lines over the (opaque, white) background.
  int blue = 0, white = 0;
  // A 30 x 30 window over the pie's upper right, the part that lies counter-clockwise from its
  // start radial; the thresholds only require both line pixels and gap pixels.
  for (int y = 95; y < 125; ++y)
    for (int x = 155; x < 185; ++x) {
      blue += fromWmf.pixel(x, y) == kBlue;
      white += fromWmf.pixel(x, y) == 0xFFFFFFFFu;
    }
  EXPECT_GT(blue, 50);
  EXPECT_GT(white, 300);
  EXPECT_EQ(fromWmf.pixel(5, 5), kNone);
}

TEST(MetafilePlayer, PieTurnsCounterclockwiseFromStartToEnd) {
  // From 3 o'clock counterclockwise to 12 o'clock: the upper right quarter.
  WmfWriter w;
  w.createPen(5, 0, 0).selectObject(0).createBrush(0, rgb(255, 0, 0)).selectObject(1);
  w.pie(0, 0, 100, 100, 100, 50, 50, 0);
  const QImage image = play(w.placeable(0, 0, 100, 100, 96), 100, 100);
  EXPECT_EQ(image.pixel(70, 30), kRed);
  EXPECT_EQ(image.pixel(30, 30), kNone);
  EXPECT_EQ(image.pixel(70, 70), kNone);
  EXPECT_EQ(image.pixel(30, 70), kNone);
}

TEST(MetafilePlayer, StretchedEmbeddedBitmapKeepsItsRowsUpright) {
  QImage quad(2, 2, QImage::Format_RGB32);
  quad.setPixel(0, 0, kRed);
  quad.setPixel(1, 0, kGreen);
  quad.setPixel(0, 1, kBlue);
  quad.setPixel(1, 1, 0xFFFFFFFFu);
  WmfWriter w;
  w.stretchDib(quad, 20, 20, 40, 40);
  EmfWriter e;
  e.stretchDiBits(quad, 20, 20, 40, 40);
  for (const QImage& image : {play(w.placeable(0, 0, 100, 100, 96), 100, 100), play(e.bytes(0, 0, 2646, 2646), 100, 100)}) {
    // A 2 x 2 bitmap stretched to 40 x 40 at (20, 20) turns each pixel into a 20-pixel block: (30,
    // 30) is the top-left block and (50, 50) the bottom-right one.
    EXPECT_EQ(image.pixel(30, 30), kRed);
    EXPECT_EQ(image.pixel(50, 30), kGreen);
    EXPECT_EQ(image.pixel(30, 50), kBlue);
    EXPECT_EQ(image.pixel(50, 50), 0xFFFFFFFFu);
    EXPECT_EQ(drawnBox(image), QRect(20, 20, 40, 40));
  }
  // At three times the size the bitmap stretches with the drawing.
  EXPECT_EQ(drawnBox(play(w.placeable(0, 0, 100, 100, 96), 300, 300)), QRect(60, 60, 120, 120));
}

TEST(MetafilePlayer, ClippingRectanglesAndRegions) {
  auto fill = [](WmfWriter& w) { w.rectangle(0, 0, 100, 100); };
  WmfWriter intersect;
  intersect.createPen(5, 0, 0).selectObject(0).createBrush(0, rgb(255, 0, 0)).selectObject(1);
  intersect.intersectClipRect(10, 20, 30, 40);
  fill(intersect);
  // The fill covers the whole picture, but only the 20 x 20 clip rectangle (10, 20)-(30, 40)
  // survives.
  EXPECT_EQ(drawnBox(play(intersect.placeable(0, 0, 100, 100, 96), 100, 100)), QRect(10, 20, 20, 20));

  WmfWriter exclude;
  exclude.createPen(5, 0, 0).selectObject(0).createBrush(0, rgb(255, 0, 0)).selectObject(1);
  exclude.excludeClipRect(10, 10, 90, 90);
  fill(exclude);
  const QImage holed = play(exclude.placeable(0, 0, 100, 100, 96), 100, 100);
  EXPECT_EQ(holed.pixel(5, 5), kRed);
  EXPECT_EQ(holed.pixel(50, 50), kNone);

  // A region of two rectangles, then restored away by RestoreDC.
  WmfWriter region;
  // Pen, brush and region fill slots 0, 1 and 2; saving the state before selecting the region lets
  // restoreDc(-1) return to no clip, and the blue brush then takes slot 3.
  region.createPen(5, 0, 0).createBrush(0, rgb(255, 0, 0)).createRegion({{0, 0, 10, 10}, {50, 50, 60, 60}});
  region.selectObject(0).selectObject(1).saveDc().selectClipRegion(2);
  fill(region);
  region.restoreDc(-1).createBrush(0, rgb(0, 0, 255)).selectObject(3).rectangle(70, 0, 100, 10);
  const QImage regioned = play(region.placeable(0, 0, 100, 100, 96), 100, 100);
  EXPECT_EQ(regioned.pixel(5, 5), kRed);
  EXPECT_EQ(regioned.pixel(55, 55), kRed);
  EXPECT_EQ(regioned.pixel(30, 30), kNone);
  EXPECT_EQ(regioned.pixel(80, 5), kBlue);  // drawn after the clip was restored away
}

TEST(MetafilePlayer, EnhancedWorldTransformMovesAndScales) {
  EmfWriter e;
  e.selectObject(0x80000008u).selectObject(0x80000004u);  // no pen, black brush
  e.setWorldTransform(2, 0, 0, 1, 50, 10);
  e.rectangle(0, 0, 20, 20);
  // Scaling x by 2 and shifting by (50, 10) maps the square 0..20 to x 50..90 and y 10..30: a 40 x
  // 20 box on a 100-pixel target (2646 HIMETRIC).
  EXPECT_EQ(drawnBox(play(e.bytes(0, 0, 2646, 2646), 100, 100)), QRect(50, 10, 40, 20));
}

// Text: the dark pixels of "HH" in a 20-pixel font at the reference point.
QRect textBox(int align, int options = 0, std::array<int, 4> box = {0, 0, 0, 0}) {
  WmfWriter w;
  // Height -20 asks for 20-pixel characters, and background mode 1 (transparent) leaves only glyph
  // pixels to be found.
  w.createFont(-20, 400, "DejaVu Sans").selectObject(0).setBkMode(1).setTextColor(rgb(0, 0, 0)).setTextAlign(align);
  w.extTextOut(100, 50, options, box, "HH");
  return drawnBox(play(w.placeable(0, 0, 200, 100, 96), 200, 100));
}

TEST(MetafilePlayer, TextFollowsItsAlignment) {
  const QRect left = textBox(0);
  ASSERT_FALSE(left.isEmpty());
  // Alignment 0 puts the top left at (100, 50); the first glyph's side bearing leaves its first
  // dark column about one pixel to the right of that.
  EXPECT_NEAR(left.left(), 101, 2);
  EXPECT_GE(left.top(), 50);
  EXPECT_LE(left.bottom(), 70);
  EXPECT_GT(left.height(), 10);
  // 2 aligns the right edge, 6 centres, 24 puts the baseline and 8 the bottom of the text cell at
  // the reference point.
  const QRect right = textBox(2);
  EXPECT_NEAR(right.right(), 98, 2);
  EXPECT_EQ(right.width(), left.width());
  const QRect center = textBox(6);
  EXPECT_NEAR(center.center().x(), 100, 2);
  const QRect baseline = textBox(24);
  EXPECT_NEAR(baseline.bottom(), 49, 1);  // capitals sit on the baseline
  const QRect bottom = textBox(8);
  EXPECT_LT(bottom.bottom(), 50);
  EXPECT_LT(bottom.bottom(), baseline.bottom());
}

TEST(MetafilePlayer, ExtTextOutClipsAndFillsItsBox) {
  // Option 4 clips glyphs to the box (100, 50)-(110, 60), so no dark pixel lies beyond column 109
  // or row 59; option 2 fills the box (90, 40)-(190, 90) even under transparent background mode.
  const QRect clipped = textBox(0, 4, {100, 50, 110, 60});
  EXPECT_GE(clipped.left(), 100);
  EXPECT_LE(clipped.right(), 109);
  EXPECT_LE(clipped.bottom(), 59);
  const QRect opaque = textBox(0, 2, {90, 40, 190, 90});
  EXPECT_EQ(opaque, QRect(90, 40, 100, 50));  // the background colour fills the box
}

}  // namespace
