// The overlay window's procedures on the offscreen platform: the window
// style each mode leaves, always-on-top requests, settings application,
// regions, the load handler's timer and the stored position after a drag.
// The settings window is a small fake; the real one's start-up rules are
// tested with it (tests/app/settings).
#include "OverlayTestSupport.h"

#include "core/Numbers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>


using namespace overlaytest;
using platform::LayeredAttributes;

namespace {

bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition() && clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return condition();
}

void runBlendTimer(overlay::FrmShowPing& frm) {
  frm.Timer1().setEnabled(true);
  ASSERT_TRUE(waitUntil([&] { return !frm.Timer1().enabled(); })) << "the blend timer never ticked";
}

TEST(OverlayModes, EachModeLeavesItsExactWindowStyle) {
  OverlayFixture f;
  f.settingsWindow.settings().OnTop = 1;
  f.frm->setBackColor(0x00332211);
  auto& frm = *f.frm;
  // On the screen, as the start puts it before it applies the modes (its
  // first show also activates it, which refreshes the band once more).
  frm.show();
  ASSERT_TRUE(waitUntil([&] { return frm.isActiveWindow(); }));
  struct Expect {
    const char* step;
    std::uint32_t exStyle;
    LayeredAttributes layered;
    int onTopRefreshes;
  };
  const std::vector<std::pair<std::function<void()>, Expect>> steps = {
      {[&] { frm.GoToNormalMode(); }, {"normal", 0x80000, {0, 255, 2}, 0}},
      {[&] { frm.GoToTransMode(175); }, {"trans", 0x80000, {0, 175, 2}, 1}},
      {[&] { frm.GoToTransMode(300); }, {"trans 300 keeps the opacity", 0x80000, {0, 175, 2}, 1}},
      {[&] { frm.GoToGhostMode(120); }, {"ghost", 0x80020, {0, 120, 2}, 1}},
      {[&] { runBlendTimer(frm); }, {"blend after ghost stays click-through", 0x80020, {0x00332211, 0, 1}, 1}},
      {[&] { frm.GoToNormalMode(); }, {"normal clears click-through", 0x80000, {0, 255, 2}, 0}},
      {[&] { frm.GoToGhostMode(-1); }, {"ghost -1 keeps the opacity", 0x80020, {0, 255, 2}, 1}},
      {[&] { frm.GoToTransMode(0); }, {"trans 0", 0x80000, {0, 0, 2}, 1}},
  };
  for (const auto& [action, expect] : steps) {
    const int callsBefore = frm.windowStyle().windowPosCalls;
    action();
    const platform::WindowStyle& style = frm.windowStyle();
    EXPECT_EQ(style.exStyle, expect.exStyle) << expect.step;
    ASSERT_TRUE(style.layered) << expect.step;
    EXPECT_EQ(*style.layered, expect.layered) << expect.step;
    EXPECT_EQ(style.windowPosCalls - callsBefore, expect.onTopRefreshes) << expect.step;
    if (expect.onTopRefreshes) {
      EXPECT_EQ(style.lastInsertAfter, platform::HWND_TOPMOST) << expect.step;
    }
  }
}

TEST(OverlayModes, BlendKeysTheBackColourAsItWasWhenChosen) {
  OverlayFixture f;
  f.frm->ApplySettings();
  f.frm->Label1().setCaption("Ping: 5ms");
  runBlendTimer(*f.frm);
  const auto& shape = f.frm->windowManager().boundingShape();
  ASSERT_TRUE(shape);
  // The black background is cut out; the white text stays.
  const QImage picture = f.frm->Label1().surface().image();
  QPoint textPixel(-1, -1), backPixel(-1, -1);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 1; x < picture.width(); ++x) {
      const QRgb p = picture.pixel(x, y) & 0xFFFFFF;
      if (p == 0xFFFFFF && textPixel.x() < 0) textPixel = {x, y};
      if (p == 0 && y > 2 && backPixel.x() < 0) backPixel = {x, y};
    }
  ASSERT_GE(textPixel.x(), 0);
  EXPECT_TRUE(shape->contains(textPixel));
  EXPECT_FALSE(shape->contains(backPixel));
  // The key follows the picture: new text, new cut.
  const QRegion before = *shape;
  f.frm->Label1().setCaption("Request Timeout");
  EXPECT_FALSE((*f.frm->windowManager().boundingShape() ^ before).isEmpty());
  // A new back colour is not keyed until blend is chosen again.
  f.frm->setBackColor(0x0000FF);
  EXPECT_EQ(f.frm->windowStyle().layered->colorKey, 0u);
}

TEST(OverlayOnTop, OneAndZeroRequestTheBandsAnythingElseDoesNothing) {
  OverlayFixture f;
  auto& frm = *f.frm;
  frm.hide();
  const int before = frm.windowStyle().windowPosCalls;
  frm.SetOnTopNow(2);
  EXPECT_EQ(frm.windowStyle().windowPosCalls, before);
  EXPECT_FALSE(frm.isVisible());
  frm.SetOnTopNow(1);
  EXPECT_EQ(frm.windowStyle().lastInsertAfter, platform::HWND_TOPMOST);
  EXPECT_TRUE(frm.windowStyle().topmost);
  EXPECT_TRUE(frm.isVisible());  // the show flag shows a hidden overlay
  frm.SetOnTopNow(0);
  EXPECT_EQ(frm.windowStyle().lastInsertAfter, platform::HWND_NOTOPMOST);
  EXPECT_FALSE(frm.windowStyle().topmost);
}

// A new overlay takes its band at once but stays unmapped until the start
// shows it: mapped here and hidden again by loading, a late window manager
// would put it on the screen while hidden.
TEST(OverlayOnTop, ANewOverlayTakesItsBandWithoutBeingShown) {
  for (const std::int32_t onTop : {0, 1}) {
    SCOPED_TRACE(onTop);
    FakeSettingsWindow settingsWindow;
    settingsWindow.settings().OnTop = onTop;
    overlay::FrmShowPing frm(settingsWindow, [](const QString&, const QString&, const QString&) {});
    EXPECT_FALSE(frm.isVisible());
    EXPECT_EQ(frm.windowStyle().windowPosCalls, 1);
    EXPECT_EQ(frm.windowStyle().topmost, onTop == 1);
  }
}

TEST(OverlayLayout, DesignValuesBeforeAnySettings) {
  OverlayFixture f;
  EXPECT_EQ(f.frm->size(), QSize(122, 48));  // 1830 x 720 twips
  EXPECT_EQ(f.frm->backColor(), 0u);
  const controls::Caption& label = f.frm->Label1();
  EXPECT_EQ(label.caption(), "Ping: 0 ms");
  EXPECT_EQ(label.captionAligmend(), 1);
  EXPECT_FALSE(label.captionOutlined());
  EXPECT_FALSE(label.captionShadowed());
  EXPECT_FALSE(label.transparent());
  EXPECT_EQ(label.fontDesc().name, "Verdana");
  EXPECT_EQ(label.fontSize(), 10);  // 9.75 points
  EXPECT_TRUE(label.fontBold());
  EXPECT_FALSE(f.frm->Timer1().enabled());
  EXPECT_EQ(f.frm->Timer1().interval(), 250);
}

TEST(OverlayLayout, ApplySettingsSizesColoursFontAndCorners) {
  OverlayFixture f;
  overlay::OverlaySettings& s = f.settingsWindow.settings();
  s.Width = 2400;
  s.Height = 900;
  s.CornerSize = 12;
  s.BackgroundColor = 0x102030;
  s.TextColor = 0x00FFFF;
  s.FontName = "DejaVu Serif";
  s.FontBold = "false";
  s.FontItalic = "maybe";  // does not convert: left as it is
  s.FontUnderLine = "-1";
  s.FontSize = "14";
  f.settingsWindow.setSliderValue(3, 30);  // the resize handler reads the slider
  auto& frm = *f.frm;
  frm.ApplySettings();
  EXPECT_EQ(frm.size(), QSize(160, 60));
  EXPECT_EQ(frm.Label1().geometry(), QRect(0, 0, 160, 60));
  EXPECT_EQ(frm.backColor(), 0x102030u);
  EXPECT_EQ(frm.Label1().backColor(), 0x102030u);
  EXPECT_EQ(frm.Label1().captionINColor(), 0x00FFFFu);
  EXPECT_EQ(frm.Label1().fontName(), "DejaVu Serif");
  EXPECT_FALSE(frm.Label1().fontBold());
  EXPECT_FALSE(frm.Label1().fontItalic());
  EXPECT_TRUE(frm.Label1().fontUnderline());
  EXPECT_EQ(frm.Label1().fontSize(), 14);
  // Step 4 uses the stored corner size, not the slider.
  ASSERT_TRUE(frm.windowStyle().region);
  EXPECT_EQ(*frm.windowStyle().region, gdi::Region::roundRect(1, 1, 160, 60, 12, 12));
}

TEST(OverlayLayout, ResizeUsesTheCornerSlidersCurrentValue) {
  OverlayFixture f;
  f.settingsWindow.settings().CornerSize = 20;
  f.settingsWindow.setSliderValue(3, 7);
  f.frm->setHeightTwips(1200);
  EXPECT_EQ(f.frm->height(), 80);
  EXPECT_EQ(*f.frm->windowStyle().region, gdi::Region::roundRect(1, 1, 122, 80, 7, 7));
}

TEST(OverlayLayout, CornersCutTheFirstColumnAndRowWhateverTheSize) {
  OverlayFixture f;
  for (int corner : {1, 20}) {
    f.frm->SetCorners(corner);
    const gdi::Region& region = *f.frm->windowStyle().region;
    EXPECT_EQ(region, gdi::Region::roundRect(1, 1, 122, 48, corner, corner));
    for (int y = 0; y < 48; ++y) EXPECT_FALSE(region.contains(0, y)) << corner;
    for (int x = 0; x < 122; ++x) EXPECT_FALSE(region.contains(x, 0)) << corner;
    EXPECT_TRUE(region.contains(61, 24));
    EXPECT_EQ(region.contains(1, 1), corner == 1) << "corner " << corner;
  }
}

TEST(OverlayDrag, EveryDragStoresThePositionAsTwips) {
  OverlayFixture f;
  f.frm->move(100, 37);
  f.frm->DragForm(f.frm.get());  // no button held: the drag ends where it began
  EXPECT_EQ(f.writes, (std::vector<Written>{{"Top", "555"}, {"Left", "1500"}}));
}

TEST(OverlayLoad, PingTimerTakesItsPeriodFromTheSecondsBox) {
  struct Case {
    const char* text;
    bool ticking;
    int interval;
  };
  for (const Case c : {Case{"3", true, 3000}, Case{" 2.5 ", true, 2000}, Case{"abc", false, 0}, Case{"0", false, 0}}) {
    OverlayFixture f;
    f.settingsWindow.setText(2, c.text);
    int starts = 0;
    f.frm->setEchoCycle([&] { ++starts; }, [] {});
    f.frm->show();
    f.frm->Load();
    EXPECT_FALSE(f.frm->isVisible());
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(f.frm->Timer2().isFiring(), c.ticking) << c.text;
    EXPECT_EQ(f.frm->Timer2().interval(), c.interval) << c.text;
  }
}

TEST(OverlayLoad, TicksReachTheEchoCycle) {
  OverlayFixture f;
  f.settingsWindow.setText(2, "0");
  int ticks = 0;
  f.frm->setEchoCycle({}, [&] { ++ticks; });
  f.frm->Load();
  f.frm->Timer2().setInterval(10);
  EXPECT_TRUE(waitUntil([&] { return ticks >= 2; }));
}

}  // namespace
