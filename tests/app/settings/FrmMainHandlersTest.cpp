// The settings window's handlers: save and the start-up entry, the colour
// choice, the live preview, the interval box, the tooltip and leaving.
#include "FrmMainFixture.h"
#include "dialogs/DialogFlags.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>

namespace {

using apptest::Harness;

// The start-up's own writes are cleared so a test sees only the writes its handler makes.
Harness& normalRun(Harness& h) {
  h.start();
  h.writes.clear();
  return h;
}

// A save writes the 24 names below, in that order, once each. The values come from the controls as
// they stand: "999" is stored as typed, Slider(1) at 2000 gives "2000", and OptionTrans(1) gives
// Ghost Mode True with Normal Mode False.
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
  // The size is checked first so the indexed loop below cannot read past the writes.
  ASSERT_EQ(h.writes.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(h.writes[i].first, order[i]) << i;
  EXPECT_EQ(h.store["TTL"], "999");
  EXPECT_EQ(h.store["Width"], "2000");
  EXPECT_EQ(h.store["Text Color"], "16777215");
  EXPECT_EQ(h.store["Normal Mode"], "False");
  EXPECT_EQ(h.store["Ghost Mode"], "True");
  // Font Bold is saved from the overlay label's state, not from a box on the settings window.
  EXPECT_EQ(h.store["Font Bold"], h.overlay().Label1().fontBold() ? "True" : "False");
  EXPECT_EQ(h.store["Windows Startup"], "1");
  EXPECT_EQ(h.startupAdds, 1);
  EXPECT_EQ(h.startupRemovals, 0);

  // Unticking and saving again writes "0" and removes the start-up entry once.
  frm.Check1().setChecked(false);
  frm.Command1_Click();
  EXPECT_EQ(h.store["Windows Startup"], "0");
  EXPECT_EQ(h.startupRemovals, 1);
  // Position and first-run flag are never part of a save.
  EXPECT_EQ(h.store.count("Top"), 0u);
}

// A chosen colour goes to its box and to the overlay. A chosen black (0) is turned into 1 on the
// box, the overlay and the label.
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

// Sizes change as a slider moves: 3000 gives a width of 200 and 1500 a height of 100, a factor of
// 15 each way.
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
  // The window starts layered at full opacity, since no transparency mode is selected yet.
  ASSERT_TRUE(ovl.windowStyle().layered.has_value());
  EXPECT_EQ(ovl.windowStyle().layered->alpha, 255);
  // Selecting the mode applies the value Slider(4) already held (50), and later moves apply live.
  frm.OptionTrans(0).setChecked(true);
  EXPECT_EQ(ovl.windowStyle().layered->alpha, 50);
  frm.Slider(4).setValue(60);
  EXPECT_EQ(ovl.windowStyle().layered->alpha, 60);
  // Ghost mode makes the overlay click-through; OptionTrans(3) turns that off again.
  frm.OptionTrans(1).setChecked(true);
  EXPECT_TRUE(ovl.windowStyle().isClickThrough());
  frm.OptionTrans(3).setChecked(true);
  EXPECT_FALSE(ovl.windowStyle().isClickThrough());

  // The on-top box sets both the state's OnTop value and the overlay's topmost style.
  frm.Check2().setChecked(true);
  EXPECT_EQ(frm.state().Settings.OnTop, 1);
  EXPECT_TRUE(ovl.windowStyle().topmost);
  frm.Check2().setChecked(false);
  EXPECT_FALSE(ovl.windowStyle().topmost);
}

TEST(FrmMainHandlers, TheIntervalBoxFollowsThePeriodRules) {
  // A stored 3 seconds gives a starting period of 3000 ms, so each digit typed below is multiplied
  // by 1000.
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

// The tooltip is the version line, CRLF, then the overlay's current caption.
TEST(FrmMainHandlers, TooltipCarriesVersionAndOverlayText) {
  Harness h({{"Not First Run", "True"}});
  normalRun(h);
  h.overlay().Label1().setCaption("Ping: 23ms");
  h.frm->SysTrayMain_MouseMove();
  EXPECT_EQ(h.frm->SysTrayMain().ToolTip(), "Velmora v1.0.3\r\nPing: 23ms");
}

// Only button 1 opens the window and clears ExitOnClose; button 2 leaves both as they were.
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
  EXPECT_EQ(entries, QStringList({"Settings", "History", "Options", "-", "Exit"}));
}

// The close box's event is ignored: the window only hides, and the overlay stays shown.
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

  // A "no" answer leaves the program running, with the timer still on, after one question.
  h.exitAnswer = false;
  frm.MenuExit().trigger();
  EXPECT_EQ(h.exitQuestions, 1);
  EXPECT_FALSE(frm.unloaded());
  EXPECT_FALSE(frm.state().ExitOnClose);
  EXPECT_TRUE(h.overlay().Timer2().isEnabled());

  // A "yes" answer unloads, hides the overlay and stops Timer2.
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
  // Unload returns true for a session end even though ExitOnClose is false, and asks nothing.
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
  // The cursor is placed 5 px in from each corner, so each edge the tray might sit on is tried.
  for (const QPoint cursor : {screen.topRight() + QPoint(-5, 5), screen.bottomRight() + QPoint(-5, -5),
                              screen.topLeft() + QPoint(5, 5), screen.bottomLeft() + QPoint(5, -5)}) {
    // trayMenuPlace returns the menu's top-left corner. The menu must miss the cursor, stay on the
    // screen and keep its centre within one menu height of the cursor vertically.
    const QRect placed(app::trayMenuPlace(cursor, menu), menu);
    EXPECT_FALSE(placed.contains(cursor)) << cursor.x() << "," << cursor.y();
    EXPECT_TRUE(screen.contains(placed)) << cursor.x() << "," << cursor.y();
    EXPECT_LE(std::abs(placed.center().y() - cursor.y()), menu.height());
  }
}

}  // namespace

namespace {

// A stored 2 is a check box's greyed value: it goes into the box as that
// (always-on-top then does nothing) and a save writes back what the box
// holds. A greyed start-up box is not ticked, so it removes the entry.
TEST(FrmMainCheckBoxes, AStoredTwoGreysTheBoxAndIsSavedBack) {
  Harness h({{"Not First Run", "True"}, {"On Top", "2"}, {"Windows Startup", "2"}});
  normalRun(h);
  app::FrmMain& frm = *h.frm;
  EXPECT_EQ(frm.Check2().checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(frm.Check1().checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(frm.state().Settings.OnTop, 2);
  EXPECT_FALSE(h.overlay().windowStyle().topmost);

  frm.Command1_Click();
  EXPECT_EQ(h.store["On Top"], "2");
  EXPECT_EQ(h.store["Windows Startup"], "2");
  // The greyed start-up box is saved as "2", yet it removes the entry once and adds none.
  EXPECT_EQ(h.startupAdds, 0);
  EXPECT_EQ(h.startupRemovals, 1);

  // The user's click ticks a greyed box; clicks never grey it again.
  std::vector<int> onTop;
  for (int click = 0; click < 3; ++click) {
    frm.Check2().click();
    onTop.push_back(frm.state().Settings.OnTop);
  }
  // From greyed, the first click ticks (1), then clicks toggle (0, 1), ending ticked, so the
  // overlay is topmost and a save writes "1".
  EXPECT_EQ(onTop, (std::vector<int>{1, 0, 1}));
  EXPECT_TRUE(h.overlay().windowStyle().topmost);
  frm.Command1_Click();
  EXPECT_EQ(h.store["On Top"], "1");
}

TEST(FrmMainCheckBoxes, ValuesThatAreNoBoxValueLeaveTheBoxes) {
  // Each value lies outside 0 to 2, so both boxes stay unticked and the overlay is not topmost.
  for (const char* stored : {"3", "-1", "65537"}) {
    Harness h({{"Not First Run", "True"}, {"On Top", stored}, {"Windows Startup", stored}});
    normalRun(h);
    EXPECT_EQ(h.frm->Check2().checkState(), Qt::Unchecked) << stored;
    EXPECT_EQ(h.frm->Check1().checkState(), Qt::Unchecked) << stored;
    EXPECT_FALSE(h.overlay().windowStyle().topmost) << stored;
  }
}

// What a TTL box that holds no usable TTL sends: the option record's TTL
// stays 0 until the box first holds a whole number from 0 to 255, and 0 (a
// typed "0" as well) leaves the TTL to the system (its default, 64 on
// Linux). A stored TTL that is no number leaves the box at its design 255.
TEST(FrmMainTtl, ZeroAndUnusableTtlsSendTheSystemDefault) {
  struct Step {
    const char* text;
    std::uint8_t sent;
  };
  Harness h({{"Not First Run", "True"}, {"TTL", "999"}});
  normalRun(h);
  app::FrmMain& frm = *h.frm;
  EXPECT_EQ(frm.text(4), "999");  // stored as typed, converts as a number
  // An unusable text keeps the last usable TTL: after "0", 300 sends 0; after "7", 300 sends 7.
  for (const Step step : {Step{"999", 0}, Step{"64", 64}, Step{"0", 0}, Step{"300", 0}, Step{"x", 0}, Step{"7", 7},
                          Step{"300", 7}}) {
    frm.Text(4).setText(step.text);
    // tick() returning true means an echo went out; lastTtl having a value means an options record
    // came with it.
    ASSERT_TRUE(frm.echoCycle()->tick()) << step.text;
    ASSERT_TRUE(h.network.lastTtl.has_value()) << step.text;
    EXPECT_EQ(*h.network.lastTtl, step.sent) << step.text;
  }

  Harness words({{"Not First Run", "True"}, {"TTL", "abc"}});
  normalRun(words);
  // A stored "abc" leaves the box at 255, and 255 is sent.
  EXPECT_EQ(words.frm->text(4), "255");
  ASSERT_TRUE(words.frm->echoCycle()->tick());
  EXPECT_EQ(words.network.lastTtl, std::optional<std::uint8_t>(255));
}

}  // namespace

namespace {

// The window's controls driven as the user drives them, each reaching the
// overlay through its handler.
TEST(FrmMainControls, TheFontButtonRunsTheFontDialogAndACancelKeepsTheFont) {
  Harness h({{"Not First Run", "True"}});
  normalRun(h);
  app::FrmMain& frm = *h.frm;
  controls::Caption& label = h.overlay().Label1();
  label.setFontUnderline(true);
  const QString startName = label.fontName();
  // The button is found by its object name, so the dialog is reached through its click, as a user
  // would.
  auto* button = frm.findChild<QPushButton*>(QStringLiteral("Command2"));
  ASSERT_NE(button, nullptr);

  h.dialogs->onChooseFont = nullptr;  // cancelled
  button->click();
  ASSERT_EQ(h.dialogs->fontCalls.size(), 1u);
  // No font colour was set, so the dialog runs without its effects group,
  // preset from the overlay's font.
  EXPECT_EQ(h.dialogs->fontCalls[0].record.Flags, 0x41);
  EXPECT_EQ(h.dialogs->fontCalls[0].logFont.lfUnderline, 1);
  EXPECT_EQ(h.dialogs->fontCalls[0].logFont.faceName(), startName.toStdString());
  EXPECT_EQ(label.fontName(), startName);
  EXPECT_TRUE(label.fontUnderline());

  // iPointSize 140 gives a font size of 14, so the point size is read in tenths. Weight 700 with
  // BOLD_FONTTYPE gives bold.
  h.dialogs->onChooseFont = [](dialogs::ChooseFontRecord& record) {
    record.lpLogFont->setFaceName("DejaVu Serif");
    record.lpLogFont->lfWeight = 700;
    record.lpLogFont->lfItalic = 1;
    record.lpLogFont->lfUnderline = 0;
    record.iPointSize = 140;
    record.nFontType = dialogs::BOLD_FONTTYPE;
    return 1;
  };
  button->click();
  EXPECT_EQ(label.fontName(), "DejaVu Serif");
  EXPECT_TRUE(label.fontBold());
  EXPECT_TRUE(label.fontItalic());
  EXPECT_FALSE(label.fontUnderline());
  EXPECT_EQ(label.fontSize(), 14);
}

TEST(FrmMainControls, TheCornerSliderReshapesTheOverlayOnlyWhenReleased) {
  Harness h({{"Not First Run", "True"}});
  normalRun(h);
  app::FrmMain& frm = *h.frm;
  overlay::FrmShowPing& ovl = h.overlay();
  ASSERT_TRUE(ovl.windowStyle().region.has_value());
  const gdi::Region at20 = *ovl.windowStyle().region;
  // setValue alone changes no region; only a release on the thumb reshapes.
  frm.Slider(3).setValue(60);  // Changed: nothing yet
  EXPECT_EQ(*ovl.windowStyle().region, at20);
  auto* thumb = frm.Slider(3).picSlider();
  QTest::mousePress(thumb, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  QTest::mouseRelease(thumb, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  const gdi::Region released = *ovl.windowStyle().region;
  EXPECT_NE(released, at20);
  // Applying the slider's value directly gives the same region, so the release applied exactly
  // that value.
  ovl.SetCorners(frm.Slider(3).Value());
  EXPECT_EQ(*ovl.windowStyle().region, released);
}

TEST(FrmMainControls, TheGhostSliderActsOnlyWhileGhostModeIsSelected) {
  Harness h({{"Not First Run", "True"}});
  normalRun(h);
  app::FrmMain& frm = *h.frm;
  overlay::FrmShowPing& ovl = h.overlay();
  // With transparency selected, Slider(5) at 40 neither makes the overlay click-through nor
  // changes its alpha of 175.
  frm.OptionTrans(0).click();  // transparency, not ghost
  frm.Slider(5).setValue(40);
  EXPECT_FALSE(ovl.windowStyle().isClickThrough());
  EXPECT_EQ(ovl.windowStyle().effectiveAlpha(), 175);
  // Selecting ghost applies 40 at once, and Slider(5) then acts live.
  frm.OptionTrans(1).click();
  EXPECT_TRUE(ovl.windowStyle().isClickThrough());
  EXPECT_EQ(ovl.windowStyle().effectiveAlpha(), 40);
  frm.Slider(5).setValue(90);
  EXPECT_EQ(ovl.windowStyle().effectiveAlpha(), 90);
  EXPECT_TRUE(ovl.windowStyle().isClickThrough());
}

TEST(FrmMainControls, BlendToDesktopKeysTheBackColourOutWhenItsTimerTicks) {
  // A stored background colour of 255 is the value expected as the colour key once the timer has
  // ticked.
  Harness h({{"Not First Run", "True"}, {"Background Color", "255"}});
  normalRun(h);
  app::FrmMain& frm = *h.frm;
  overlay::FrmShowPing& ovl = h.overlay();
  EXPECT_FALSE(ovl.windowStyle().effectiveColorKey().has_value());
  frm.OptionTrans(2).click();
  EXPECT_TRUE(ovl.Timer1().enabled());
  EXPECT_FALSE(ovl.windowStyle().effectiveColorKey().has_value()) << "keyed before the timer ticked";
  QElapsedTimer clock;
  clock.start();
  while (ovl.Timer1().enabled() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(ovl.Timer1().enabled()) << "the blend timer never ticked";
  EXPECT_EQ(ovl.windowStyle().effectiveColorKey(), std::optional<core::OleColor>(255));
}

TEST(FrmMainControls, CancellingTheColourDialogOnABlackBoxMakesItOne) {
  Harness h({{"Not First Run", "True"}});
  normalRun(h);
  app::FrmMain& frm = *h.frm;
  // A cancelled dialog on a black box still returns 0, the preset value. The box, the overlay and
  // its label become 1, and a save stores "1".
  ASSERT_EQ(frm.Picture1().backColor(), 0u);  // the design's black
  h.dialogs->onChooseColor = nullptr;          // cancelled
  QTest::mouseClick(&frm.Picture1(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  ASSERT_EQ(h.dialogs->colorCalls.size(), 1u);
  EXPECT_EQ(h.dialogs->colorCalls[0].record.rgbResult, 0u);
  EXPECT_EQ(frm.Picture1().backColor(), 1u);
  EXPECT_EQ(h.overlay().backColor(), 1u);
  EXPECT_EQ(h.overlay().Label1().backColor(), 1u);
  frm.Command1_Click();
  EXPECT_EQ(h.store["Background Color"], "1");
}

}  // namespace
