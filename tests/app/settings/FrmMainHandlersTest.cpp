// The settings window's handlers: save and the start-up entry, the colour
// choice, the live preview, the interval box, the tooltip and leaving.
#include "FrmMainFixture.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>

namespace {

using apptest::Harness;

Harness& normalRun(Harness& h) {
  h.start();
  h.writes.clear();
  return h;
}

TEST(FrmMainHandlers, SaveWritesEveryValueInOrderAndSetsTheStartupEntry) {
  Harness h({{"Not First Run", "True"}});
  normalRun(h);
  app::FrmMain& frm = *h.frm;
  frm.Text(4).setText("999");
  frm.Slider(1).setValue(2000);
  frm.OptionTrans(1).setChecked(true);
  frm.Check1().setChecked(true);
  frm.Command1_Click();
  const std::vector<QString> order = {"IP", "Sec", "Bytes", "TTL", "Timeout", "Width", "Height", "Corner Size",
                                      "Background Color", "Text Color", "Font Name", "Font Bold", "Font Italic",
                                      "Font Strike Thru", "Font Under Line", "Font Size", "Normal Mode",
                                      "Blend To Desktop", "Trans Mode", "Ghost Mode", "Trans Mode Value",
                                      "Ghost Mode Value", "On Top", "Windows Startup"};
  ASSERT_EQ(h.writes.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(h.writes[i].first, order[i]) << i;
  EXPECT_EQ(h.store["TTL"], "999");
  EXPECT_EQ(h.store["Width"], "2000");
  EXPECT_EQ(h.store["Text Color"], "16777215");
  EXPECT_EQ(h.store["Normal Mode"], "False");
  EXPECT_EQ(h.store["Ghost Mode"], "True");
  EXPECT_EQ(h.store["Font Bold"], h.overlay().Label1().fontBold() ? "True" : "False");
  EXPECT_EQ(h.store["Windows Startup"], "1");
  EXPECT_EQ(h.startupAdds, 1);
  EXPECT_EQ(h.startupRemovals, 0);

  frm.Check1().setChecked(false);
  frm.Command1_Click();
  EXPECT_EQ(h.store["Windows Startup"], "0");
  EXPECT_EQ(h.startupRemovals, 1);
  // Position and first-run flag are never part of a save.
  EXPECT_EQ(h.store.count("Top"), 0u);
}

TEST(FrmMainHandlers, AColourChoiceReachesTheOverlayAndBlackBecomesOne) {
  Harness h({{"Not First Run", "True"}});
  normalRun(h);
  app::FrmMain& frm = *h.frm;
  h.dialogs->onChooseColor = [](dialogs::ChooseColorRecord& record) {
    record.rgbResult = 0x00336699;
    return 1;
  };
  frm.Picture2_Click();
  EXPECT_EQ(frm.Picture2().backColor(), 0x00336699u);
  EXPECT_EQ(h.overlay().Label1().captionINColor(), 0x00336699u);

  h.dialogs->onChooseColor = [](dialogs::ChooseColorRecord& record) {
    record.rgbResult = 0;
    return 1;
  };
  frm.Picture1_Click();
  EXPECT_EQ(frm.Picture1().backColor(), 1u);
  EXPECT_EQ(h.overlay().backColor(), 1u);
  EXPECT_EQ(h.overlay().Label1().backColor(), 1u);

  // A cancel keeps the colour the box had.
  h.dialogs->onChooseColor = nullptr;
  frm.Picture2_Click();
  EXPECT_EQ(frm.Picture2().backColor(), 0x00336699u);
}

TEST(FrmMainHandlers, SlidersBoxesAndModesChangeTheOverlayLive) {
  Harness h({{"Not First Run", "True"}});
  normalRun(h);
  app::FrmMain& frm = *h.frm;
  overlay::FrmShowPing& ovl = h.overlay();
  frm.Slider(1).setValue(3000);
  EXPECT_EQ(ovl.width(), 200);
  frm.Slider(2).setValue(1500);
  EXPECT_EQ(ovl.height(), 100);

  // Opacity sliders act only while their mode is selected.
  frm.Slider(4).setValue(50);
  ASSERT_TRUE(ovl.windowStyle().layered.has_value());
  EXPECT_EQ(ovl.windowStyle().layered->alpha, 255);
  frm.OptionTrans(0).setChecked(true);
  EXPECT_EQ(ovl.windowStyle().layered->alpha, 50);
  frm.Slider(4).setValue(60);
  EXPECT_EQ(ovl.windowStyle().layered->alpha, 60);
  frm.OptionTrans(1).setChecked(true);
  EXPECT_TRUE(ovl.windowStyle().isClickThrough());
  frm.OptionTrans(3).setChecked(true);
  EXPECT_FALSE(ovl.windowStyle().isClickThrough());

  frm.Check2().setChecked(true);
  EXPECT_EQ(frm.state().Settings.OnTop, 1);
  EXPECT_TRUE(ovl.windowStyle().topmost);
  frm.Check2().setChecked(false);
  EXPECT_FALSE(ovl.windowStyle().topmost);
}

TEST(FrmMainHandlers, TheIntervalBoxFollowsThePeriodRules) {
  Harness h({{"Not First Run", "True"}, {"Sec", "3"}});
  normalRun(h);
  app::FrmMain& frm = *h.frm;
  ping::PingTimer& timer = h.overlay().Timer2();
  struct Case {
    const char* text;
    std::int32_t period;
  };
  // "0" and "" leave it; letters give 0 (silent); 70 s is out of range.
  for (const Case c : {Case{"0", 3000}, Case{"", 3000}, Case{"7", 7000}, Case{"70", 7000}, Case{"x", 0}, Case{"4", 4000}}) {
    frm.Text(2).setText(c.text);
    EXPECT_EQ(timer.interval(), c.period) << c.text;
  }
}

TEST(FrmMainHandlers, TooltipCarriesVersionAndOverlayText) {
  Harness h({{"Not First Run", "True"}});
  normalRun(h);
  h.overlay().Label1().setCaption("Ping: 23ms");
  h.frm->SysTrayMain_MouseMove();
  EXPECT_EQ(h.frm->SysTrayMain().ToolTip(), "Velmora v1.0.3\r\nPing: 23ms");
}

TEST(FrmMainHandlers, TrayAndMenuOpenTheWindowOnlyForTheirButtons) {
  Harness h({{"Not First Run", "True"}});
  normalRun(h);
  app::FrmMain& frm = *h.frm;
  frm.SysTrayMain_DblClick(2);
  EXPECT_FALSE(frm.isVisible());
  EXPECT_TRUE(frm.state().ExitOnClose);
  frm.SysTrayMain_DblClick(1);
  EXPECT_TRUE(frm.isVisible());
  EXPECT_FALSE(frm.state().ExitOnClose);
  frm.hide();
  frm.MenuSettings().trigger();
  EXPECT_TRUE(frm.isVisible());
  EXPECT_EQ(frm.menuMain().defaultAction(), nullptr);  // set when it pops up
  QStringList entries;
  for (QAction* action : frm.menuMain().actions()) entries << (action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(entries, QStringList({"Settings", "-", "Exit"}));
}

TEST(FrmMainHandlers, CloseBoxHidesAndExitAsksFirst) {
  Harness h({{"Not First Run", "True"}});
  normalRun(h);
  app::FrmMain& frm = *h.frm;
  frm.SysTrayMain_DblClick(1);
  QCloseEvent close;
  QCoreApplication::sendEvent(&frm, &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_FALSE(frm.isVisible());
  EXPECT_FALSE(frm.unloaded());
  EXPECT_TRUE(h.overlay().isVisible());

  h.exitAnswer = false;
  frm.MenuExit().trigger();
  EXPECT_EQ(h.exitQuestions, 1);
  EXPECT_FALSE(frm.unloaded());
  EXPECT_FALSE(frm.state().ExitOnClose);
  EXPECT_TRUE(h.overlay().Timer2().isEnabled());

  h.exitAnswer = true;
  frm.MenuExit().trigger();
  EXPECT_TRUE(frm.unloaded());
  EXPECT_TRUE(frm.state().ExitOnClose);
  EXPECT_FALSE(h.overlay().isVisible());
  EXPECT_FALSE(h.overlay().Timer2().isEnabled());
}

TEST(FrmMainHandlers, ASessionEndSkipsTheQuestion) {
  Harness h({{"Not First Run", "True"}});
  normalRun(h);
  h.frm->SysTrayMain_DblClick(1);  // ExitOnClose is False now
  EXPECT_TRUE(h.frm->Unload(app::UnloadMode::AppWindows));
  EXPECT_EQ(h.exitQuestions, 0);
  EXPECT_TRUE(h.frm->unloaded());
  EXPECT_FALSE(h.overlay().isVisible());
}

}  // namespace

namespace {

// The menu pops up at the icon but never under the pointer, wherever the
// tray sits: a second click of a double-click must not run an entry.
TEST(FrmMainHandlers, TheTrayMenuNeverOpensUnderThePointer) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QSize menu(120, 70);
  for (const QPoint cursor : {screen.topRight() + QPoint(-5, 5), screen.bottomRight() + QPoint(-5, -5),
                              screen.topLeft() + QPoint(5, 5), screen.bottomLeft() + QPoint(5, -5)}) {
    const QRect placed(app::trayMenuPlace(cursor, menu), menu);
    EXPECT_FALSE(placed.contains(cursor)) << cursor.x() << "," << cursor.y();
    EXPECT_TRUE(screen.contains(placed)) << cursor.x() << "," << cursor.y();
    EXPECT_LE(std::abs(placed.center().y() - cursor.y()), menu.height());
  }
}

}  // namespace
