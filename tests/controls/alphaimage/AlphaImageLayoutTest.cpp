// Drawn size and position of the image: the scale methods, rotation, the
// control sizing itself, and the settings window's logo.
#include "AlphaImageTestSupport.h"

#include "controls/alphaimage/AlphaImageForm.h"
#include "platform/gdi/QtView.h"

#include <gtest/gtest.h>

using namespace alphaimagetest;
using controls::aicAlphaImage;

namespace {

struct ScaleCase {
  // method is the number passed to GetImageScales; rotated asks for the fit used when the image
  // may turn.
  int imageW, imageH, controlW, controlH, method;
  bool rotated;
  int expectW, expectH;
};

class ImageScales : public testing::TestWithParam<ScaleCase> {};

TEST_P(ImageScales, FitTheTargetByMethod) {
  const ScaleCase& c = GetParam();
  auto control = makeControl(c.controlW, c.controlH);
  control->setAutoSize(false);
  ASSERT_TRUE(control->LoadImage_FromArray(pngBytes(c.imageW, c.imageH)));
  int w = -1, h = -1;
  // The two zeros are the other sizes the call takes; w and h start at -1 so a call that writes
  // nothing fails.
  control->GetImageScales(w, h, c.method, 0, 0, c.rotated);
  EXPECT_EQ(w, c.expectW);
  EXPECT_EQ(h, c.expectH);
}

// Method 0 scales 100 x 50 by the smaller ratio, 200 / 100 = 2, to 200 x 100; method 2 leaves it
// unchanged but shrinks 400 x 200 by 0.5 to 200 x 100. Rotated, a 100 x 100 image fitted by its
// diagonal gives 213 for the 300 side: 300 x 100 / 141 is about 212.8.
INSTANTIATE_TEST_SUITE_P(
    Methods, ImageScales,
    testing::Values(
        // Not rotated: fit keeping proportions, stretch, never enlarge, own size.
        ScaleCase{100, 50, 200, 200, 0, false, 200, 100}, ScaleCase{100, 50, 200, 200, 1, false, 200, 200},
        ScaleCase{100, 50, 200, 200, 2, false, 100, 50}, ScaleCase{400, 200, 200, 200, 2, false, 200, 100},
        ScaleCase{100, 50, 200, 200, 3, false, 100, 50}, ScaleCase{128, 128, 128, 128, 0, false, 128, 128},
        // Rotated: the diagonal (141) is fitted; 200 x 100 / 141 rounds to 142.
        ScaleCase{100, 100, 200, 200, 0, true, 142, 142}, ScaleCase{100, 100, 200, 300, 1, true, 142, 213},
        ScaleCase{100, 100, 200, 200, 2, true, 100, 100}, ScaleCase{400, 400, 200, 200, 2, true, 141, 141},
        ScaleCase{100, 100, 200, 200, 3, true, 100, 100}));

TEST(AlphaImageLayout, LogoIsDrawnAtItsOwnSizeAtTheOrigin) {
  QWidget form;
  // Places the control as the settings window's form stores it.
  aicAlphaImage* logo = controls::placeAlphaImageFromForm(&form, "FrmMain", "aicAlphaImage1");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->size(), QSize(128, 128));
  EXPECT_EQ(logo->props(), 5u);
  EXPECT_EQ(logo->scaledWidth(), 128);
  EXPECT_EQ(logo->scaledHeight(), 128);
  EXPECT_EQ(logo->imagePosition(), (gdi::Point{0, 0}));
  EXPECT_TRUE(logo->actualSize());
  EXPECT_EQ(logo->opacity(), 100);
  EXPECT_EQ(logo->ImageType(), imaging::imgPNG);
  // Painted 1:1 with full opacity: the control's pixels are the picture's.
  const QImage painted = paintedImage(*logo);
  const QImage picture = gdi::toQImage(*logo->SourceDIB().surface());
  EXPECT_EQ(painted, picture);
  // A partial repaint copies only the invalid part.
  imaging::c32bppDIB part;
  part.setManageOwnDC(true);
  part.InitializeDIB(128, 128);
  // The rectangle runs from (10, 20) to (40, 50), a 30 x 30 area, which is the part compared
  // below.
  logo->paintInto(part, {10, 20, 40, 50});
  const QImage partImage = gdi::toQImage(*part.surface());
  EXPECT_EQ(partImage.copy(10, 20, 30, 30), picture.copy(10, 20, 30, 30));
  // (5, 5) lies outside that rectangle, so it stays as the new surface was, zero.
  EXPECT_EQ(partImage.pixel(5, 5), 0u);
}

TEST(AlphaImageLayout, RotatedImageFitsItsSquareAndStaysInside) {
  auto c = makeControl(200, 200);
  c->setAutoSize(false);
  ASSERT_TRUE(c->LoadImage_FromArray(pngBytes(100, 100)));
  c->setRotateEnabled(true);
  EXPECT_EQ(c->scaledWidth(), 142);
  EXPECT_EQ(c->scaledHeight(), 142);
  // The square holds the image at any angle: the 142-pixel image's diagonal, 142 x 1.414, is about
  // 200.8, rounded to 201.
  EXPECT_EQ(c->rotationSquare(), 201);
  EXPECT_FALSE(c->actualSize());
  for (int angle : {0, 30, 45, 90, 135, 200, 315}) {
    c->setRotation(angle);
    const QImage image = paintedImage(*c);
    // The centre is always covered; the image never needs more than the control.
    EXPECT_EQ(qAlpha(image.pixel(100, 100)), 255) << angle;
    EXPECT_EQ(image.size(), QSize(200, 200));
  }
  c->setRotation(45);
  const QImage image = paintedImage(*c);
  // At 45 degrees the 142-pixel square reaches about 100 pixels from the centre.
  EXPECT_GT(qAlpha(image.pixel(100, 5)), 0);
  EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
}

TEST(AlphaImageLayout, AutoSizeWithRotationTakesTheSquare) {
  auto c = makeControl(200, 200);
  // Auto size is left on here, so the control resizes itself.
  ASSERT_TRUE(c->LoadImage_FromArray(pngBytes(100, 100)));
  c->setScaleMethod(3);
  c->setRotateEnabled(true);
  // Method 3 keeps the 100 x 100 image at its own size; its diagonal, about 141.4, gives a 141
  // square, which becomes the control's size.
  EXPECT_EQ(c->rotationSquare(), 141);
  EXPECT_EQ(c->size(), QSize(141, 141));
  EXPECT_EQ(c->imagePosition(), (gdi::Point{0, 0}));
  // The control's own size change is not laid out again when it arrives.
  c->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(c->size(), QSize(141, 141));
  EXPECT_EQ(c->scaledWidth(), 100);
}

TEST(AlphaImageLayout, MethodsTwoThreeAndFour) {
  auto c = makeControl(200, 200);
  c->setAutoSize(false);
  ASSERT_TRUE(c->LoadImage_FromArray(pngBytes(50, 50)));
  c->setScaleMethod(2);  // never enlarges: centred at its own size
  EXPECT_EQ(c->scaledWidth(), 50);
  // (200 - 50) / 2 = 75 on each axis.
  EXPECT_EQ(c->imagePosition(), (gdi::Point{75, 75}));
  EXPECT_TRUE(c->actualSize());
  c->setScaleMethod(0);
  EXPECT_EQ(c->scaledWidth(), 200);
  EXPECT_FALSE(c->actualSize());
  c->setScaleMethod(3);
  EXPECT_EQ(c->scaledWidth(), 50);
  EXPECT_EQ(c->imagePosition(), (gdi::Point{75, 75}));
  c->setScaleMethod(0);
  c->resize(100, 80);
  // Method 0 fits 50 x 50 into 100 x 80 by the smaller side, 80.
  EXPECT_EQ(c->scaledWidth(), 80);
  c->setScaleMethod(4);  // keeps the size current when chosen
  c->resize(300, 300);
  EXPECT_EQ(c->scaledWidth(), 80);
  EXPECT_EQ(c->scaledHeight(), 80);
  // The 80 x 80 image is centred in 300 x 300: (300 - 80) / 2 = 110.
  EXPECT_EQ(c->imagePosition(), (gdi::Point{110, 110}));
  platform::PropertyBag bag;
  c->WriteProperties(bag);
  // The size kept by method 4 is what gets stored.
  EXPECT_EQ(bag.readInt("ScaleCx", 0), 80);
  EXPECT_EQ(bag.readInt("ScaleCy", 0), 80);
}

TEST(AlphaImageLayout, EmptyControlDrawsNothingAtRunTimeAndACheckerboardInDesign) {
  auto run = makeControl(40, 40);
  EXPECT_EQ(run->ImageType(), 0);
  const QImage blank = paintedImage(*run);
  for (int y = 0; y < blank.height(); ++y) {
    // A run-time control with no image paints no pixel at all.
    for (int x = 0; x < blank.width(); ++x) ASSERT_EQ(blank.pixel(x, y), 0u) << x << "," << y;
  }
  // Made with false as its last argument, the control shows the checkerboard placeholder when read
  // from an empty set.
  auto design = makeControl(40, 40, nullptr, false);
  design->ReadProperties(platform::PropertyBag());
  EXPECT_EQ(design->SourceDIB().ImageType(), imaging::imgCheckerBoard);
  const QImage image = paintedImage(*design);
  // Alpha is masked off, so only colours are compared.
  const QRgb first = image.pixel(0, 0) & 0xFFFFFF;
  const QRgb second = image.pixel(12, 0) & 0xFFFFFF;
  // The squares are 12 pixels: (0, 0) and (12, 0) differ, (11, 11) and (12, 12) match the first
  // square, and (0, 12) matches the second.
  EXPECT_TRUE((first == 0xFFFFFF && second == 0xC0C0C0) || (first == 0xC0C0C0 && second == 0xFFFFFF));
  EXPECT_EQ(image.pixel(11, 11) & 0xFFFFFF, first);
  EXPECT_EQ(image.pixel(12, 12) & 0xFFFFFF, first);
  EXPECT_EQ(image.pixel(0, 12) & 0xFFFFFF, second);
}

}  // namespace
