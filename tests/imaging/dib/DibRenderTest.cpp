#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "imaging/support/DibFixtures.h"
#include "platform/gdi/Surface.h"

namespace imaging {
namespace {
using test::argb;
using test::at;
using test::pixelNear;

// Every test here runs once per way of drawing; where the ways may round
// differently the expected values are the own code's and the others must
// agree within one step per channel.
class RenderWays : public ::testing::TestWithParam<test::Way> {
 protected:
  std::unique_ptr<c32bppDIB> canvas(int w, int h, std::uint32_t fill = 0) {
    auto c = test::solidDib(w, h, fill);
    return c;
  }
  void configure(c32bppDIB& dib, bool highQuality = false) { test::applyWay(dib, GetParam(), highQuality); }
};

TEST_P(RenderWays, PlainDrawCopiesPremultipliedPixelsOntoATransparentHost) {
  auto image = test::makeDib(3, 2, [](int x, int y) { return x == 1 ? argb(128, 64, 32, 0) : argb(255, 10 * x, 20 * y, 7); });
  configure(*image);
  auto host = canvas(5, 4);
  ASSERT_TRUE(image->Render(nullptr, 1, 1, 0, 0, 0, 0, 0, 0, 100, true, true, host.get()));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_TRUE(pixelNear(at(*host, x + 1, y + 1), at(*image, x, y))) << x << "," << y;
  EXPECT_EQ(at(*host, 0, 0), 0u);
  EXPECT_EQ(at(*host, 4, 3), 0u);
  EXPECT_FALSE(host->isLoadedInDC());  // the host's DC state is restored
}

TEST_P(RenderWays, OpacityIsNormalisedAndBlendedOverWhite) {
  auto image = test::solidDib(1, 1, argb(128, 64, 0, 0));
  configure(*image);
  struct Case {
    int opacity;
    std::uint32_t expected;
  } cases[] = {
      {100, argb(255, 191, 127, 127)},  // (255 - 128) * 255 / 255 + 64
      {50, argb(255, 223, 192, 192)},   // K = 127, u = 192
      {150, argb(255, 223, 192, 192)},  // 150 mod 100
      {200, argb(255, 191, 127, 127)},  // 200 mod 100 = 0 -> 100
  };
  for (const Case& c : cases) {
    auto host = canvas(1, 1, argb(255, 255, 255, 255));
    ASSERT_TRUE(image->Render(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, c.opacity, true, true, host.get()));
    EXPECT_TRUE(pixelNear(at(*host, 0, 0), c.expected)) << c.opacity;
  }
  auto host = canvas(1, 1, argb(255, 255, 255, 255));
  EXPECT_TRUE(image->Render(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, true, host.get()));
  EXPECT_EQ(at(*host, 0, 0), argb(255, 255, 255, 255));  // opacity 0 draws nothing
  EXPECT_FALSE(c32bppDIB().Render(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, true, host.get()));
  EXPECT_FALSE(image->Render(nullptr));  // no target at all
}

TEST_P(RenderWays, DrawsThroughADeviceContext) {
  auto image = test::solidDib(2, 2, argb(128, 0, 0, 128));
  configure(*image);
  auto screen = gdi::Surface::create(4, 4, 32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) screen->setPixel(x, y, 0xFFFF0000);
  gdi::DeviceContext dc(screen.get());
  dc.setStretchMode(gdi::StretchMode::ColorOnColor);
  ASSERT_TRUE(image->Render(&dc, 1, 1, 0, 0, 0, 0, 0, 0, 100, true, true));
  EXPECT_EQ(dc.stretchMode(), gdi::StretchMode::ColorOnColor);  // HALFTONE was only borrowed
  // Source over opaque red: red 127, blue 128.
  EXPECT_TRUE(pixelNear(screen->pixel(1, 1), argb(255, 127, 0, 128)));
  EXPECT_EQ(screen->pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(screen->pixel(3, 3), 0xFFFF0000u);
}

TEST_P(RenderWays, GreyScaleFormulaTwoAndLightness) {
  auto red = test::solidDib(1, 1, argb(255, 255, 0, 0));
  configure(*red);
  auto host = canvas(1, 1);
  ASSERT_TRUE(red->Render(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 100, true, true, host.get(), 2));
  EXPECT_TRUE(pixelNear(at(*host, 0, 0), argb(255, 85, 85, 85)));  // 255 x 0.333 = 84.915

  // Alpha 200: +50 % adds 200 x 127.5 / 255 = 100 to every colour, capped at
  // the alpha; -50 % takes 100 away, floored at 0; out-of-range is ignored.
  struct Case {
    int red, green;
    float light;
    std::uint32_t expected;
  } cases[] = {{50, 0, 50, argb(200, 150, 100, 100)},
               {120, 0, 50, argb(200, 200, 100, 100)},
               {30, 180, -50, argb(200, 0, 80, 0)},
               {50, 0, 150, argb(200, 50, 0, 0)},
               {50, 0, -101, argb(200, 50, 0, 0)}};
  for (const Case& c : cases) {
    auto image = test::solidDib(1, 1, argb(200, c.red, c.green, 0));
    configure(*image);
    auto target = canvas(1, 1);
    ASSERT_TRUE(image->Render(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 100, true, true, target.get(), -1, c.light));
    EXPECT_TRUE(pixelNear(at(*target, 0, 0), c.expected)) << c.red << " " << c.light;
  }
}

TEST_P(RenderWays, NegativeSizesMirrorIntoTheRectangleRightOfDestX) {
  auto image = test::makeDib(3, 2, [](int x, int y) { return argb(255, 50 * x, 100 * y, 0); });
  configure(*image);
  auto host = canvas(4, 2);
  ASSERT_TRUE(image->Render(nullptr, 1, 0, -3, 2, 0, 0, 0, 0, 100, true, true, host.get()));
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 2; ++y)
      EXPECT_TRUE(pixelNear(at(*host, 1 + x, y), at(*image, 2 - x, y))) << x << "," << y;
  auto flipped = canvas(3, 2);
  ASSERT_TRUE(image->Render(nullptr, 0, 0, 0, 0, 0, 0, 0, -2, 100, true, true, flipped.get()));
  EXPECT_TRUE(pixelNear(at(*flipped, 2, 0), at(*image, 2, 1)));  // negative source height mirrors too
}

TEST_P(RenderWays, NegativeDestinationClipsTheLeftAndTop) {
  auto image = test::makeDib(3, 3, [](int x, int y) { return argb(255, 10 + x, 20 + y, 0); });
  configure(*image);
  auto host = canvas(3, 3);
  ASSERT_TRUE(image->Render(nullptr, -1, -2, 0, 0, 0, 0, 0, 0, 100, true, true, host.get()));
  EXPECT_TRUE(pixelNear(at(*host, 0, 0), at(*image, 1, 2)));
  EXPECT_TRUE(pixelNear(at(*host, 1, 0), at(*image, 2, 2)));
  EXPECT_EQ(at(*host, 2, 0), 0u);
  EXPECT_EQ(at(*host, 0, 1), 0u);
}

TEST_P(RenderWays, NearestScalingDoublesPixels) {
  auto image = test::makeDib(2, 2, [](int x, int y) { return argb(255, 200 * x, 200 * y, 50); });
  configure(*image);
  auto host = canvas(4, 4);
  // HALFTONE off, so the system blend samples the nearest pixel as the own code does.
  ASSERT_TRUE(image->Render(nullptr, 0, 0, 4, 4, 0, 0, 0, 0, 100, true, false, host.get()));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_TRUE(pixelNear(at(*host, x, y), at(*image, x / 2, y / 2))) << x << "," << y;
}

TEST_P(RenderWays, ScaledDrawCentredAndClippedAtTheHost) {
  // A 40 x 40 uniform image scaled to 400 x 400 at the host's centre must fill
  // the 10 x 10 host without making the whole 400 x 400 picture.
  auto image = test::solidDib(40, 40, argb(255, 9, 8, 7));
  configure(*image);
  auto host = canvas(10, 10);
  ASSERT_TRUE(image->Render(nullptr, 5, 5, 400, 400, 0, 0, 0, 0, 100, true, false, host.get(), -1, 0, 0, true));
  EXPECT_TRUE(pixelNear(at(*host, 0, 0), argb(255, 9, 8, 7)));
  EXPECT_TRUE(pixelNear(at(*host, 9, 9), argb(255, 9, 8, 7)));
}

TEST_P(RenderWays, BilinearScalingBlendsNeighbours) {
  auto image = test::makeDib(2, 1, [](int x, int) { return x == 0 ? argb(255, 0, 0, 0) : argb(255, 200, 200, 200); });
  configure(*image, true);
  auto host = canvas(4, 1);
  ASSERT_TRUE(image->Render(nullptr, 0, 0, 4, 1, 0, 0, 0, 0, 100, true, true, host.get()));
  EXPECT_EQ(at(*host, 0, 0) >> 24, 255u);
  // Between the two columns the value lies strictly between them.
  const int middle = static_cast<int>(at(*host, 1, 0) & 255);
  EXPECT_GT(middle, 0);
  EXPECT_LT(middle, 200);
}

TEST_P(RenderWays, AngleOfWholeTurnsDrawsUnrotated) {
  auto image = test::makeDib(3, 2, [](int x, int y) { return argb(255, 40 * x, 90 * y, 1); });
  configure(*image);
  for (float angle : {360.0f, -360.0f, -720.0f}) {
    auto host = canvas(3, 2);
    ASSERT_TRUE(image->Render(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 100, true, true, host.get(), -1, 0, angle));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_TRUE(pixelNear(at(*host, x, y), at(*image, x, y))) << angle;
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, RenderWays, ::testing::ValuesIn(test::allWays()),
                         [](const auto& info) { return test::wayName(info.param); });

// ---- the own rotation (whole degrees, nearest) in detail ----

TEST(OwnRotation, NinetyDegreesTurnsClockwise) {
  auto image = test::makeDib(3, 1, [](int x, int) { return argb(255, x == 0 ? 255 : 0, x == 1 ? 255 : 0, x == 2 ? 255 : 0); });
  test::applyWay(*image, {false, false});
  auto host = test::solidDib(3, 3, 0);
  // size = round(sqrt(10)) = 3, drawn at (0 + 3/2 - 1, 0 + 1/2 - 1) = (0, -1).
  ASSERT_TRUE(image->Render(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 100, true, true, host.get(), -1, 0, 90));
  EXPECT_EQ(at(*host, 1, 0), argb(255, 0, 255, 0));  // the work square's top row is clipped
  EXPECT_EQ(at(*host, 1, 1), argb(255, 0, 0, 255));
  EXPECT_EQ(at(*host, 0, 0), 0u);
  EXPECT_EQ(at(*host, 0, 1), 0u);
  // Centred on (1, 1), the red end is on top.
  auto centred = test::solidDib(3, 3, 0);
  ASSERT_TRUE(image->Render(nullptr, 1, 1, 0, 0, 0, 0, 0, 0, 100, true, true, centred.get(), -1, 0, 90, true));
  EXPECT_EQ(at(*centred, 1, 0), argb(255, 255, 0, 0));
  EXPECT_EQ(at(*centred, 1, 1), argb(255, 0, 255, 0));
  EXPECT_EQ(at(*centred, 1, 2), argb(255, 0, 0, 255));
}

TEST(OwnRotation, HalfADegreeDrawsUnrotatedInADiagonalSquare) {
  auto image = test::makeDib(3, 4, [](int x, int y) { return argb(255, 20 * x + 1, 20 * y + 1, 9); });
  test::applyWay(*image, {false, false});
  auto host = test::solidDib(20, 20, 0);
  ASSERT_TRUE(image->Render(nullptr, 10, 10, 0, 0, 0, 0, 0, 0, 100, true, true, host.get(), -1, 0, 0.5f));
  // Work square 5 x 5 (the diagonal), placed at (10 + 1 - 2, 10 + 2 - 2); the
  // picture sits at column offset (5 - 3) / 2 = 1 and at the square's bottom.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(at(*host, 10 + x, 11 + y), at(*image, x, y)) << x << "," << y;
  EXPECT_EQ(at(*host, 9, 11), 0u);
  EXPECT_EQ(at(*host, 10, 10), 0u);
}

// The picture turned clockwise by whole quarter turns (y from the top).
std::uint32_t turnedPixel(const c32bppDIB& picture, int turns, int x, int y) {
  const int w = picture.Width(), h = picture.Height();
  switch (turns % 4) {
    case 1: return at(picture, y, h - 1 - x);
    case 2: return at(picture, w - 1 - x, h - 1 - y);
    case 3: return at(picture, w - 1 - y, x);
    default: return at(picture, x, y);
  }
}

// The box of the drawn (non-zero) pixels of a canvas.
struct DrawnBox {
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
};
DrawnBox drawnBox(const c32bppDIB& canvas) {
  DrawnBox box;
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x)
      if (at(canvas, x, y) != 0) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

// An angle under half a degree or a whole number of quarter turns moves
// every pixel by whole pixels: the own rotation, nearest or bilinear, draws
// the picture complete and turned, in the diagonal square centred on the
// destination (within the integer halves of the placement), with no row or
// column lost or repeated.
TEST(OwnRotation, WholePixelTurnsDrawThePictureComplete) {
  struct Case {
    int width, height;
    float angle;
    int turns;
  };
  for (bool bilinear : {false, true})
    for (const Case c : {Case{10, 10, 0.5f, 0}, Case{5, 3, 0.5f, 0}, Case{5, 3, -0.4f, 0}, Case{5, 3, 90, 1},
                         Case{5, 3, 180, 2}, Case{5, 3, 270, 3}, Case{5, 3, -90, 3}, Case{4, 6, 90.3f, 1},
                         Case{4, 6, 180, 2}, Case{4, 6, 270, 3}}) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.angle << (bilinear ? " bilinear" : " nearest"));
      auto image = test::makeDib(c.width, c.height, [](int x, int y) { return argb(255, 20 * x + 10, 30 * y + 5, 7); });
      test::applyWay(*image, {false, true}, bilinear);
      const int size = static_cast<int>(std::lround(std::sqrt(c.width * c.width + c.height * c.height)));
      auto canvas = test::solidDib(size, size, 0);
      ASSERT_TRUE(image->Render(nullptr, size / 2, size / 2, 0, 0, 0, 0, 0, 0, 100, true, true, canvas.get(), -1, 0,
                                c.angle, true));
      const bool across = c.turns % 2 != 0;
      const int w = across ? c.height : c.width, h = across ? c.width : c.height;
      const DrawnBox box = drawnBox(*canvas);
      ASSERT_EQ(box.right - box.left + 1, w);
      ASSERT_EQ(box.bottom - box.top + 1, h);
      EXPECT_LE(std::abs(2 * box.left - (size - w)), 2);
      EXPECT_LE(std::abs(2 * box.top - (size - h)), 2);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(at(*canvas, box.left + x, box.top + y), turnedPixel(*image, c.turns, x, y)) << x << "," << y;
      if (c.width == 10) {
        // The 10 x 10 picture on the 14 x 14 diagonal square sits at +2, +2.
        EXPECT_EQ(box.left, 2);
        EXPECT_EQ(box.top, 2);
      }
    }
}

// One degree turns for real; bilinear sampling then keeps the picture's
// inside within a twentieth of a pixel of where it was, so no pixel there
// moves towards its neighbour's colour (20 steps away) by more than one or
// two steps.
TEST(OwnRotation, OneDegreeBilinearKeepsThePictureInPlace) {
  auto image = test::makeDib(10, 10, [](int x, int y) { return argb(255, 20 * x + 10, 20 * y + 5, 7); });
  test::applyWay(*image, {false, true}, true);
  auto canvas = test::solidDib(14, 14, 0);
  ASSERT_TRUE(image->Render(nullptr, 7, 7, 0, 0, 0, 0, 0, 0, 100, true, true, canvas.get(), -1, 0, 1, true));
  for (int y = 2; y < 8; ++y)
    for (int x = 2; x < 8; ++x)
      EXPECT_TRUE(pixelNear(at(*canvas, 2 + x, 2 + y), at(*image, x, y), 2)) << x << "," << y;
}

TEST(GdiPlusRotation, NinetyDegreesTurnsTheSameWay) {
  auto image = test::makeDib(9, 3, [](int x, int) { return x < 3 ? argb(255, 255, 0, 0) : argb(255, 0, 0, 255); });
  test::applyWay(*image, {true, false});
  auto host = test::solidDib(15, 15, 0);
  ASSERT_TRUE(image->Render(nullptr, 7, 7, 0, 0, 0, 0, 0, 0, 100, true, true, host.get(), -1, 0, 90, true));
  EXPECT_EQ(at(*host, 7, 4) >> 16 & 255, 255u);  // red end on top
  EXPECT_EQ(at(*host, 7, 10) & 255, 255u);        // blue below
  EXPECT_EQ(at(*host, 2, 7), 0u);                 // nothing left of the turned strip
}

// The graphics library's route turns by the angle as given, fractions
// included (the own rotation rounds to whole degrees): a 241 x 5 bar turned
// about its centre slants by tan(angle), downwards to the right for a
// clockwise (positive) angle. The slope is fitted through the middle of the
// drawn run of every column the bar crosses, so nearest-pixel steps even
// out; whole degrees either side of each angle are 0.0087 or more away.
TEST(GdiPlusRotation, FractionalAnglesTurnByTheirFraction) {
  constexpr std::uint32_t kBar = argb(255, 200, 40, 10);
  auto image = test::solidDib(241, 5, kBar);
  test::applyWay(*image, {true, false});
  for (float angle : {0.5f, 1.5f, -2.25f, 30.5f}) {
    SCOPED_TRACE(testing::Message() << angle << " degrees");
    auto canvas = test::solidDib(300, 300, 0);
    ASSERT_TRUE(image->Render(nullptr, 150, 150, 0, 0, 0, 0, 0, 0, 100, true, true, canvas.get(), -1, 0, angle, true));
    // (column, middle of its drawn run) for the columns well inside the bar.
    double n = 0, sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
    for (int x = 50; x <= 250; ++x) {
      double sum = 0;
      int count = 0;
      for (int y = 0; y < 300; ++y) {
        const std::uint32_t p = at(*canvas, x, y);
        if (p == 0) continue;
        ASSERT_EQ(p, kBar) << x << "," << y;  // nearest pixels: the bar's colour or nothing
        sum += y;
        ++count;
      }
      ASSERT_GE(count, 4) << "column " << x;
      const double middle = sum / count;
      n += 1;
      sumX += x;
      sumY += middle;
      sumXX += static_cast<double>(x) * x;
      sumXY += x * middle;
    }
    const double slope = (n * sumXY - sumX * sumY) / (n * sumXX - sumX * sumX);
    const double middleAtCentre = (sumY - slope * sumX) / n + slope * 150;
    std::printf("%.2f degrees: slope %.5f, tan %.5f\n", angle, slope, std::tan(angle * M_PI / 180));
    EXPECT_NEAR(slope, std::tan(angle * M_PI / 180), 0.002);
    EXPECT_NEAR(middleAtCentre, 150, 1.0);
  }
}

}  // namespace
}  // namespace imaging
