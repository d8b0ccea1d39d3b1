// The caption's properties: persistence with defaults, the coupling of the
// display type and vertical flag, measurements with the outline allowance,
// font sizes, and the automatic size with and without picture and outline.
#include "CaptionTestSupport.h"

#include "controls/caption/CaptionPictureBytes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

using namespace captiontest;

namespace {

// Setting the caption to "0" leaves every value at the default that a missing key reads back as,
// so WriteProperties has nothing to store; the read half then checks those same defaults.
TEST(CaptionPersistence, DefaultsAreNotStoredAndMissingKeysReadAsDefaults) {
  controls::Caption written;
  written.setAmbient("Label1", testFont());
  written.InitProperties();
  written.setCaption("0");
  platform::PropertyBag bag;
  written.WriteProperties(bag);
  // A new control differs from the defaults only by its back colour? No:
  // BackColor is the default button face, so nothing at all is stored.
  EXPECT_TRUE(bag.isEmpty()) << bag.toJson().toStdString();

  controls::Caption read;
  read.setAmbient("Label1", testFont());
  // An empty bag with no InitProperties call must still give the defaults: outlined with a 30-twip
  // allowance, see-through, and the ambient font passed to setAmbient.
  read.ReadProperties(platform::PropertyBag{});
  EXPECT_EQ(read.caption(), "0");
  EXPECT_TRUE(read.transparent());
  EXPECT_TRUE(read.captionOutlined());
  EXPECT_EQ(read.outlineAllowance(), 30);
  EXPECT_EQ(read.backColor(), core::kButtonFace);
  EXPECT_EQ(read.captionGradientEnds(), 0x404040u);
  EXPECT_EQ(read.fontDesc(), testFont());
}

// Every property is moved off its default, so each key must be written, and the expected list pins
// their order. DisplayVertikal is written and reads back true although only setDisplayType(3) was
// called.
TEST(CaptionPersistence, RoundTripKeepsEveryValueInTheDeclaredKeyOrder) {
  controls::Caption c;
  c.setAmbient("Label1", testFont());
  c.InitProperties();
  QImage picture(4, 3, QImage::Format_ARGB32);
  picture.fill(Qt::blue);
  platform::FontDesc font = testFont();
  font.name = "DejaVu Serif";
  font.size = 9.75;
  c.setCaption("Ping: 0 ms");
  c.setBorders(3);
  c.setTransparent(false);
  c.setAutoSize(true);
  c.setFontDesc(font);
  c.setBackColor(0x123456);
  c.setCaptionINColor(0x00FF00);
  c.setCaptionOUTColor(0x0000FF);
  c.setCaptionTransparent(true);
  c.setCaptionOutlined(false);
  c.setDisplayType(3);
  c.setMouseIcon(platform::StdPicture::fromImage(picture));
  c.setMousePointer(2);
  c.setCaptionGradientStart(0x111111);
  c.setCaptionGradientEnds(0x222222);
  c.setCaptionGradientchangeColor(true);
  c.setCaptionGradientTyp(2);
  c.setEnabledFlag(false);
  c.setCaptionAligmend(2);
  c.setCaptionShadowed(false);
  c.setCaptionPicture(platform::StdPicture::fromImage(picture));

  platform::PropertyBag bag;
  c.WriteProperties(bag);
  EXPECT_EQ(bag.keys(), QStringList({"Caption", "Borders", "Transparent", "AutoSize", "Font", "BackColor",
                                     "CaptionINColor", "CaptionOUTColor", "CaptionTransparent",
                                     "CaptionOutlined", "DisplayVertikal", "DisplayType", "MouseIcon",
                                     "MousePointer", "CaptionGradientStart", "CaptionGradientEnds",
                                     "CaptionGradientchangeColor", "CaptionGradientTyp", "Enabled",
                                     "CaptionAligmend", "CaptionShadowed", "CaptionPicture"}));

  // Going through JSON text checks that each value survives serialising, not only the in-memory
  // bag; ASSERT_TRUE stops the test if the text does not parse.
  const auto reparsed = platform::PropertyBag::fromJson(bag.toJson());
  ASSERT_TRUE(reparsed);
  controls::Caption r;
  r.setAmbient("Label1", testFont());
  r.ReadProperties(*reparsed);
  EXPECT_EQ(r.caption(), "Ping: 0 ms");
  EXPECT_EQ(r.borders(), 3);
  EXPECT_FALSE(r.transparent());
  EXPECT_TRUE(r.autoSize());
  EXPECT_EQ(r.fontDesc(), font);
  EXPECT_EQ(r.fontSize(), 10);  // 9.75 points read as a whole number
  EXPECT_EQ(r.backColor(), 0x123456u);
  EXPECT_EQ(r.captionINColor(), 0x00FF00u);
  EXPECT_EQ(r.captionOUTColor(), 0x0000FFu);
  EXPECT_TRUE(r.captionTransparent());
  EXPECT_FALSE(r.captionOutlined());
  // With the outline off the allowance drops from the default 30 to 0.
  EXPECT_EQ(r.outlineAllowance(), 0);
  EXPECT_TRUE(r.displayVertikal());
  EXPECT_EQ(r.displayType(), 3);
  ASSERT_TRUE(r.mouseIcon());
  EXPECT_EQ(r.mouseIcon()->widthPixels(), 4);
  EXPECT_EQ(r.mousePointer(), 2);
  EXPECT_EQ(r.captionGradientStart(), 0x111111u);
  EXPECT_EQ(r.captionGradientEnds(), 0x222222u);
  EXPECT_TRUE(r.captionGradientchangeColor());
  EXPECT_EQ(r.captionGradientTyp(), 2);
  EXPECT_FALSE(r.enabledFlag());
  EXPECT_EQ(r.captionAligmend(), 2);
  EXPECT_FALSE(r.captionShadowed());
  ASSERT_TRUE(r.captionPicture());
  EXPECT_EQ(r.iconIm().width, 60);  // 4 pixels, in twips
  // 3 pixels high is 3 × 15 = 45 twips.
  EXPECT_EQ(r.iconIm().height, 45);
}

// Each step sets either the type or the flag, then checks both. Switching vertical on turns type 1
// into 3, type 2 switches vertical on, switching vertical off resets the type to 0, and type 7 is
// kept with vertical off.
TEST(CaptionProperties, DisplayTypeAndVerticalFlagStayCoupled) {
  struct Step {
    const char* what;
    int value;
    bool vertical;
    int type;
  };
  const Step steps[] = {
      {"type", 1, false, 1}, {"vertical", 1, true, 3}, {"type", 0, false, 0},
      {"type", 2, true, 2},  {"vertical", 0, false, 0}, {"type", 7, false, 7},
  };
  auto c = plainCaption("abc");
  for (const Step& s : steps) {
    if (std::string(s.what) == "type") c->setDisplayType(s.value);
    else c->setDisplayVertikal(s.value != 0);
    EXPECT_EQ(c->displayVertikal(), s.vertical) << s.what << " " << s.value;
    EXPECT_EQ(c->displayType(), s.type) << s.what << " " << s.value;
  }
}

TEST(CaptionProperties, SettersNotifyWithTheirKeysButFontAttributesDoNot) {
  auto c = plainCaption("x");
  QSignalSpy spy(c.get(), &controls::Caption::PropertyChanged);
  c->setCaptionAligmend(1);
  c->setFontBold(false);
  c->setFontSize(10);
  c->setDisplayVertikal(true);  // notifies itself and, nested, DisplayType
  QStringList keys;
  for (const auto& args : spy) keys << args.at(0).toString();
  // The font setters emit nothing, yet the size still applies. DisplayVertikal is reported before
  // the DisplayType it sets inside its own setter.
  EXPECT_EQ(keys, QStringList({"CaptionAligmend", "DisplayVertikal", "DisplayType"}));
  EXPECT_EQ(c->fontSize(), 10);
}

// Turning the outline on must raise both measurements by exactly 30 twips, with no rounding in
// between.
TEST(CaptionProperties, MeasurementsIncludeTheOutlineAllowance) {
  auto c = plainCaption("Ping: 23ms");
  const float width = c->TextWidth("Ping: 23ms");
  const float height = c->TextHeight("Ping: 23ms");
  EXPECT_GT(width, 0);
  c->setCaptionOutlined(true);
  EXPECT_EQ(c->TextWidth("Ping: 23ms"), width + 30);
  EXPECT_EQ(c->TextHeight("Ping: 23ms"), height + 30);
}

// One auto-size case: outline, shadow, picture and border style.
struct AutoSizeCase {
  bool outlined;
  bool shadowed;
  bool picture;
  int borders;
};

class CaptionAutoSize : public testing::TestWithParam<AutoSizeCase> {};

TEST_P(CaptionAutoSize, FitsTextPictureOutlineAndBorder) {
  const AutoSizeCase p = GetParam();
  auto c = plainCaption("Ping: 123ms");
  c->setCaptionOutlined(p.outlined);
  c->setCaptionShadowed(p.shadowed);
  c->setBorders(p.borders);
  QImage image(20, 16, QImage::Format_ARGB32);
  image.fill(Qt::yellow);
  if (p.picture) c->setCaptionPicture(platform::StdPicture::fromImage(image));
  c->setAutoSize(true);

  // Expected size in twips. The allowance is taken off the measurements to get the bare text size.
  // Width adds the allowance, the left inset on both sides and the picture's 300 twips (20 px ×
  // 15). With a picture, height uses the picture's 240 twips (16 px × 15) plus 45 if shadowed,
  // instead of the text height. px rounds each sum to the nearest pixel.
  const double a = p.outlined ? 30 : 0;
  const double inset = c->insets().left;
  const double tw = c->TextWidth("Ping: 123ms") - a, th = c->TextHeight("Ping: 123ms") - a;
  const double pw = p.picture ? 300 : 0, ph = p.picture ? 240 : 0;
  const double width = tw + a + 2 * inset + pw;
  const double height = p.picture ? ph + (p.shadowed ? 45 : 0) + a + 2 * inset : th + a + 2 * inset;
  EXPECT_EQ(c->width(), px(width));
  EXPECT_EQ(c->height(), px(height));
}

// The cases cover text alone, outline alone, a shadow without a picture (no effect on height) with
// border style 2, and pictures with and without outline, shadow and border style 4.
INSTANTIATE_TEST_SUITE_P(Sizes, CaptionAutoSize,
                         testing::Values(AutoSizeCase{false, false, false, 0}, AutoSizeCase{true, false, false, 0},
                                         AutoSizeCase{true, true, false, 2}, AutoSizeCase{false, false, true, 0},
                                         AutoSizeCase{true, true, true, 0}, AutoSizeCase{true, false, true, 4}));

// Switching the outline off keeps the size; only the next caption setting sizes again. Switching
// it back on resizes at once.
TEST(CaptionProperties, OutlineOffRepaintsWithoutResizingOnResizes) {
  auto c = plainCaption("Grow");
  c->setCaptionOutlined(true);
  c->setAutoSize(true);
  const QSize outlined = c->size();
  c->setCaptionOutlined(false);
  EXPECT_EQ(c->size(), outlined);  // turning it off does not resize
  c->setCaptionOutlined(false);
  c->setCaption("Grow");  // the caption setter sizes again, now without allowance
  // The 30-twip allowance is 2 pixels.
  EXPECT_EQ(c->width(), outlined.width() - 2);
  c->setCaptionOutlined(true);
  EXPECT_EQ(c->size(), outlined);
}

// In vertical mode the width is the widest character ("W", not "i"), and the height is one
// character height per character, here three.
TEST(CaptionProperties, VerticalAutoSizeStacksTheCharacters) {
  auto c = plainCaption("WiW");
  c->setDisplayVertikal(true);
  c->setAutoSize(true);
  EXPECT_EQ(c->verticalWidestCharacter(), c->TextWidth("W"));
  EXPECT_EQ(c->verticalTotalHeight(), 3 * c->TextHeight("W"));
  EXPECT_EQ(c->width(), px(c->TextWidth("W")));
  EXPECT_EQ(c->height(), px(3 * c->TextHeight("W")));
}

// A null picture gives empty bytes, and no bytes or undecodable bytes give a null picture. A 3×2
// image must come back with its exact pixel value.
TEST(CaptionPictureBytes, PictureSurvivesAsFileBytesAndNoneIsEmpty) {
  EXPECT_TRUE(controls::bytesFromPicture(nullptr).isEmpty());
  EXPECT_EQ(controls::pictureFromBytes(std::nullopt), nullptr);
  EXPECT_EQ(controls::pictureFromBytes(QByteArray("not a picture")), nullptr);
  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(qRgba(10, 20, 30, 255));
  const auto back = controls::pictureFromBytes(controls::bytesFromPicture(platform::StdPicture::fromImage(image)));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->image().pixel(1, 1), qRgba(10, 20, 30, 255));
}

}  // namespace

namespace {

// The arguments of one mouse signal as a slot received them.
struct MouseRecord {
  QString event;
  short button, shift;
  float x, y;
};

TEST(CaptionEvents, MouseEventsCarryButtonShiftAndTwips) {
  auto c = plainCaption("Click me");
  std::vector<MouseRecord> seen;
  // Makes one slot per signal name. It takes the arguments by reference, as the signals pass them,
  // and keeps the literal's pointer, which stays valid.
  auto record = [&](const char* name) {
    return [&seen, name](short& b, short& s, float& x, float& y) { seen.push_back({name, b, s, x, y}); };
  };
  QObject::connect(c.get(), &controls::Caption::MouseDown, record("down"));
  QObject::connect(c.get(), &controls::Caption::MouseMove, record("move"));
  QObject::connect(c.get(), &controls::Caption::MouseUp, record("up"));
  int clicks = 0, doubles = 0;
  QObject::connect(c.get(), &controls::Caption::Click, [&] { ++clicks; });
  QObject::connect(c.get(), &controls::Caption::DblClick, [&] { ++doubles; });

  QTest::mousePress(c.get(), Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 4));
  QMouseEvent move(QEvent::MouseMove, QPointF(12, 5), c->mapToGlobal(QPointF(12, 5)), Qt::NoButton, Qt::LeftButton,
                   Qt::ControlModifier);
  QApplication::sendEvent(c.get(), &move);
  QTest::mouseRelease(c.get(), Qt::LeftButton, Qt::NoModifier, QPoint(12, 5));
  QTest::mouseClick(c.get(), Qt::RightButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_EQ(clicks, 1);  // the left release clicked, the right button does not
  QTest::mouseDClick(c.get(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));

  // Pixels become twips ×15: (10, 4) gives (150, 60) and 12 gives 180. Button left is 1 and right
  // is 2. Shift is 1 and Control is 2. The move reports the held buttons, not the event's
  // NoButton. The double click adds further records, hence "at least 5".
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(seen[0].event, "down");
  EXPECT_EQ(seen[0].button, 1);
  EXPECT_EQ(seen[0].shift, 1);
  EXPECT_EQ(seen[0].x, 150);
  EXPECT_EQ(seen[0].y, 60);
  EXPECT_EQ(seen[1].event, "move");
  EXPECT_EQ(seen[1].button, 1);  // the buttons held
  EXPECT_EQ(seen[1].shift, 2);
  EXPECT_EQ(seen[1].x, 180);
  EXPECT_EQ(seen[2].event, "up");
  EXPECT_EQ(seen[3].event, "down");
  EXPECT_EQ(seen[3].button, 2);
  EXPECT_EQ(doubles, 1);
}

}  // namespace
