// The slider's values, thumb placement, mouse handling and property set,
// driven with QTest mouse events on the offscreen platform.
#include "controls/slider/ctlEBSlider.h"

#include "core/Colors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using controls::ctlEBSlider;

// The application lives from before the first test to after the last, and
// goes before the process's exit handlers run (Qt's own globals go there).
struct Application : ::testing::Environment {
  void SetUp() override { app = std::make_unique<QApplication>(argc, argv); }
  void TearDown() override { app.reset(); }
  int argc = 1;
  char name[16] = "slider_tests";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QApplication> app;
};
Application* const environment = static_cast<Application*>(::testing::AddGlobalTestEnvironment(new Application));

// Sizes are whole pixels; twips here are pixels x 15.
class Slider : public ::testing::Test {
 protected:
  std::unique_ptr<ctlEBSlider> make(int widthTwips, int heightTwips, int orientation = 0) {
    auto s = std::make_unique<ctlEBSlider>();
    s->resize(widthTwips / 15, heightTwips / 15);
    s->show();
    QApplication::processEvents();
    if (orientation != 0) s->setOrientation(orientation);
    return s;
  }
  // A mouse move on the thumb with exactly these buttons held.
  static void moveOnThumb(ctlEBSlider& s, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), s.picSlider()->mapToGlobal(QPointF(at)), Qt::NoButton,
                     buttons, Qt::NoModifier);
    QApplication::sendEvent(s.picSlider(), &move);
  }
};

TEST_F(Slider, NewControlHasTheDesignDefaults) {
  ASSERT_NE(environment->app, nullptr);
  ctlEBSlider s;
  EXPECT_EQ(s.size(), QSize(296, 24));  // 4440 by 360 twips
  EXPECT_EQ(s.Min(), 0);
  EXPECT_EQ(s.Max(), 100);
  EXPECT_EQ(s.Value(), 50);
  EXPECT_EQ(s.SliderWidth(), 315);
  EXPECT_EQ(s.SliderColor(), core::kButtonFace);
  EXPECT_EQ(s.Orientation(), 0);
  EXPECT_EQ(s.BorderStyle(), 0);
}

TEST_F(Slider, GrooveClickOfTheWorkedExample) {
  // 1935 twips wide, thumb 315, range 250..3500; a click at pixel 65 centres
  // the thumb at R(975 - 157.5) \ 15 x 15 = 810 twips.
  auto s = make(1935, 360);
  s->setMax(3500);
  s->setMin(250);
  s->setSliderWidth(315);
  QSignalSpy changed(s.get(), &ctlEBSlider::Changed);
  QSignalSpy released(s.get(), &ctlEBSlider::Released);
  QTest::mousePress(s.get(), Qt::LeftButton, Qt::NoModifier, QPoint(65, 10));
  QTest::mouseRelease(s.get(), Qt::LeftButton, Qt::NoModifier, QPoint(65, 10));
  EXPECT_FLOAT_EQ(s->picSlider()->leftTwips(), 810.0f);
  EXPECT_EQ(s->picSlider()->x(), 54);
  EXPECT_EQ(s->Value(), 1875);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(released.count(), 0) << "a groove click is not a thumb release";
}

TEST_F(Slider, GrooveClicksClampToTheEnds) {
  struct Case {
    int pixel;
    float thumbLeft;
    int value;
  };
  // 1500 twips wide, thumb 300: travel 1200 twips for 0..100.
  const Case cases[] = {
      {0, 0, 0},           // R(-150) \ 15 < 0
      {5, 0, 0},           // R(75 - 150) = -75 -> -5 steps -> clamped
      {50, 600, 50},       // 750 - 150 = 600
      {51, 615, 51},       // 765 - 150 = 615 -> 51.25 -> 51
      {99, 1200, 100},     // 1485 - 150 = 1335 -> clamped to 1200
  };
  auto s = make(1500, 300);
  s->setSliderWidth(300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixel);
    QTest::mouseClick(s.get(), Qt::RightButton, Qt::NoModifier, QPoint(c.pixel, 5));
    EXPECT_FLOAT_EQ(s->picSlider()->leftTwips(), c.thumbLeft);
    EXPECT_EQ(s->Value(), c.value);
  }
}

TEST_F(Slider, ValueIsClampedAndAlwaysRaisesChanged) {
  auto s = make(1500, 300);
  QSignalSpy changed(s.get(), &ctlEBSlider::Changed);
  QSignalSpy notified(s.get(), &ctlEBSlider::PropertyChanged);
  s->setMin(10);
  s->setValue(5);
  EXPECT_EQ(s->Value(), 10);
  s->setValue(10);
  s->setValue(1000);
  EXPECT_EQ(s->Value(), 100);
  EXPECT_EQ(changed.count(), 3);
  EXPECT_FLOAT_EQ(s->picSlider()->leftTwips(), 1500 - 315);
  ASSERT_GE(notified.count(), 4);
  EXPECT_EQ(notified.last().at(0).toString(), "Value");
}

TEST_F(Slider, MinAndMaxChecks) {
  auto s = make(1500, 300);
  QSignalSpy changed(s.get(), &ctlEBSlider::Changed);
  s->setMax(0);  // Min >= v: refused
  EXPECT_EQ(s->Max(), 100);
  s->setMin(101);  // above Max: refused
  EXPECT_EQ(s->Min(), 0);
  s->setMax(40);  // below the value: the value follows
  EXPECT_EQ(s->Max(), 40);
  EXPECT_EQ(s->Value(), 40);
  s->setMin(40);  // Min may reach Max
  EXPECT_EQ(s->Min(), 40);
  s->setMax(40);
  EXPECT_EQ(s->Max(), 40);
  EXPECT_EQ(changed.count(), 0) << "Min and Max raise no event";

  // With Max = Min the thumb still moves on a click, the value stays, and
  // Changed is still raised.
  const float before = s->picSlider()->leftTwips();
  QTest::mouseClick(s.get(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 5));
  EXPECT_NE(s->picSlider()->leftTwips(), before);
  EXPECT_EQ(s->Value(), 40);
  EXPECT_EQ(changed.count(), 1);
  s->PlaceThumb();
  EXPECT_FLOAT_EQ(s->picSlider()->leftTwips(), 30 * 15 - 150 - 15) << "PlaceThumb does nothing";
}

TEST_F(Slider, VerticalReadsMaxAtTheTop) {
  auto s = make(300, 1500, 1);
  s->setSliderWidth(300);
  for (int v : {0, 1, 37, 50, 99, 100}) {
    SCOPED_TRACE(v);
    s->setValue(v);
    EXPECT_EQ(s->Value(), v);
    EXPECT_EQ(s->storedValue(), 100 - v);
  }
  s->setValue(100);
  EXPECT_FLOAT_EQ(s->picSlider()->topTwips(), 0);
  s->setValue(0);
  EXPECT_FLOAT_EQ(s->picSlider()->topTwips(), 1200);
  EXPECT_EQ(s->picSlider()->leftTwips(), 0);
  EXPECT_FLOAT_EQ(s->picSlider()->heightTwips(), 300);
  // A click near the top reads high.
  QTest::mouseClick(s.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 10));
  EXPECT_FLOAT_EQ(s->picSlider()->topTwips(), 0);
  EXPECT_EQ(s->Value(), 100);
  // The groove runs down the middle.
  EXPECT_EQ(s->grooveFrom().x(), s->grooveTo().x());
  EXPECT_EQ(s->grooveFrom().y(), 15);
}

TEST_F(Slider, LeftDragMovesTheThumbOthersOnlyRelease) {
  auto s = make(1500, 300);
  s->setSliderWidth(300);
  s->setValue(0);
  QSignalSpy changed(s.get(), &ctlEBSlider::Changed);
  QSignalSpy released(s.get(), &ctlEBSlider::Released);
  auto* thumb = s->picSlider();

  // Right button held: nothing moves, the release still says Released.
  QTest::mousePress(thumb, Qt::RightButton, Qt::NoModifier, QPoint(10, 5));
  moveOnThumb(*s, QPoint(60, 5), Qt::RightButton);
  moveOnThumb(*s, QPoint(60, 5), Qt::LeftButton | Qt::RightButton);
  QTest::mouseRelease(thumb, Qt::RightButton, Qt::NoModifier, QPoint(60, 5));
  EXPECT_FLOAT_EQ(thumb->leftTwips(), 0);
  EXPECT_EQ(s->Value(), 0);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(released.count(), 1);

  // Left button alone: the thumb's centre follows the mouse on every move.
  QTest::mousePress(thumb, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
  moveOnThumb(*s, QPoint(50, 5), Qt::LeftButton);  // 0 + 750 - 150 = 600
  EXPECT_FLOAT_EQ(thumb->leftTwips(), 600);
  EXPECT_EQ(s->Value(), 50);
  moveOnThumb(*s, QPoint(10, 5), Qt::LeftButton);  // same place again: still Changed
  EXPECT_FLOAT_EQ(thumb->leftTwips(), 600);
  moveOnThumb(*s, QPoint(500, 5), Qt::LeftButton);  // far past the end
  EXPECT_FLOAT_EQ(thumb->leftTwips(), 1200);
  EXPECT_EQ(s->Value(), 100);
  QTest::mouseRelease(thumb, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(released.count(), 2);
}

TEST_F(Slider, ThumbLengthMustFitTheControl) {
  auto s = make(1500, 300);
  for (int tooLong : {1500, 1600}) s->setSliderWidth(tooLong);
  EXPECT_EQ(s->SliderWidth(), 315);
  s->setSliderWidth(1485);
  EXPECT_EQ(s->SliderWidth(), 1485);
  EXPECT_FLOAT_EQ(s->picSlider()->widthTwips(), 1485);
  // Orientation 2 counts as vertical but accepts no thumb length at all.
  s->setOrientation(2);
  s->setSliderWidth(100);
  EXPECT_EQ(s->SliderWidth(), 1485);
}

TEST_F(Slider, PropertySetOrderDefaultsAndReading) {
  ctlEBSlider s;
  platform::PropertyBag defaults;
  s.WriteProperties(defaults);
  EXPECT_TRUE(defaults.isEmpty());

  platform::PropertyBag bag;
  bag.writeInt("Min", 250, 0);
  bag.writeInt("Max", 3500, 100);
  bag.writeInt("Value", 1875, 50);
  bag.writeInt("SliderWidth", 300, 315);
  bag.writeColor("SliderColor", core::rgb(10, 20, 30), core::kButtonFace);
  bag.writeInt("BorderStyle", 10, 0);
  bag.writeInt("Orientation", 0, 0);
  QSignalSpy changed(&s, &ctlEBSlider::Changed);
  s.resize(1935 / 15, 24);
  s.ReadProperties(bag);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(s.Min(), 250);
  EXPECT_EQ(s.Max(), 3500);
  EXPECT_EQ(s.Value(), 1875);
  EXPECT_EQ(s.SliderWidth(), 300);
  EXPECT_EQ(s.SliderColor(), core::rgb(10, 20, 30));
  EXPECT_EQ(s.BorderStyle(), 10);
  platform::PropertyBag written;
  s.WriteProperties(written);
  EXPECT_EQ(written.keys(), (QStringList{"Min", "Max", "Value", "SliderWidth", "SliderColor", "BorderStyle"}));
  EXPECT_EQ(written, bag);
}

TEST_F(Slider, FrameGrooveAndThumbEdgesAreDrawn) {
  auto s = make(1500, 300);
  s->setBorderStyle(5);  // raised
  s->setSliderColor(core::rgb(200, 0, 0));
  s->setValue(100);  // thumb out of the way at the right
  ASSERT_NE(s->surface(), nullptr);
  const gdi::Surface& frame = *s->surface();
  auto rgbOf = [](core::OleColor c) {
    const core::OleColor t = core::translateColor(c);
    return 0xFF000000u | (core::redOf(t) << 16) | (core::greenOf(t) << 8) | core::blueOf(t);
  };
  EXPECT_EQ(frame.pixel(0, 5), rgbOf(core::k3DLight)) << "raised outer edge, light on the left";
  EXPECT_EQ(frame.pixel(99, 5), rgbOf(core::k3DDarkShadow)) << "dark on the right";
  // Groove at h / 2 = (300 - 15) / 2 twips = pixel 10 (9.5 rounds to even).
  EXPECT_EQ(frame.pixel(30, 10), rgbOf(core::kButtonShadow));
  EXPECT_EQ(frame.pixel(30, 11), rgbOf(core::k3DHighlight));

  ASSERT_NE(s->picSlider()->surface(), nullptr);
  const gdi::Surface& thumb = *s->picSlider()->surface();
  EXPECT_EQ(thumb.width(), 21);
  EXPECT_EQ(thumb.pixel(0, 5), rgbOf(core::k3DHighlight));
  EXPECT_EQ(thumb.pixel(thumb.width() - 1, 5), rgbOf(core::kButtonShadow));
  EXPECT_EQ(thumb.pixel(8, 8), rgbOf(core::rgb(200, 0, 0)));
}

}  // namespace
