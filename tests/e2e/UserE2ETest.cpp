// What a user does with the running program: live preview from the settings
// window, saving with and without the start-up entry, the tray icon's
// clicks and menu, and leaving through the exit question.
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using e2e::ConfigHome;
using e2e::ProgramRun;
using e2e::XWindow;

#define REQUIRE_DISPLAY() \
  if (!e2e::session()) GTEST_SKIP() << e2e::whyNoSession()

void settle() { std::this_thread::sleep_for(400ms); }

// A point of the settings window given in the design's twips: frame offset
// plus the control's place plus a few pixels inside it.
QPoint inWindow(const XWindow& w, int frameLeft, int frameTop, int left, int top, QPoint inside = {8, 8}) {
  return w.rect.topLeft() + QPoint((frameLeft + left) / 15, (frameTop + top) / 15) + inside;
}
constexpr int kFrame3Left = 60, kFrame3Top = 2070;

struct Running {
  ConfigHome config;
  std::unique_ptr<ProgramRun> run;
  std::optional<XWindow> overlay, icon;

  // A normal run (window hidden) unless firstRun.
  bool start(bool firstRun) {
    if (!firstRun) config.write("Not First Run", "True");
    config.write("IP", "127.0.0.1");
    run = std::make_unique<ProgramRun>(config);
    return run->start() && ProgramRun::waitFor([&] { return (overlay = run->overlayWindow()).has_value(); }) &&
           ProgramRun::waitFor([&] { return (icon = run->trayIcon()).has_value(); });
  }
  bool settingsShown() const { return run->settingsWindow().has_value(); }
};

TEST(ProgramUse, TheSettingsWindowChangesTheOverlayLiveAndSaves) {
  REQUIRE_DISPLAY();
  Running p;
  ASSERT_TRUE(p.start(true)) << p.run->log();
  std::optional<XWindow> w;
  ASSERT_TRUE(ProgramRun::waitFor([&] { return (w = p.run->settingsWindow()).has_value(); }));
  const unsigned long overlayId = p.overlay->id;

  // Width slider: a click near the right end of its groove.
  e2e::clickAt(inWindow(*w, kFrame3Left, kFrame3Top, 60, 420, {120, 7}));
  EXPECT_TRUE(ProgramRun::waitFor([&] {
    const auto o = p.run->overlayWindow();
    return o && o->rect.width() > 122;
  })) << "the overlay kept its width";

  // Ghost mode: translucent and click-through at once.
  e2e::clickAt(inWindow(*w, kFrame3Left, kFrame3Top, 60, 2040));
  EXPECT_TRUE(ProgramRun::waitFor([&] { return !e2e::xprop(overlayId, "_NET_WM_WINDOW_OPACITY").empty(); }));

  // Always on top: with the settings window raised over the overlay, the
  // tick puts the overlay back on top.
  ASSERT_TRUE(e2e::xdo({"windowraise", std::to_string(w->id)}));
  ASSERT_TRUE(ProgramRun::waitFor([&] { return e2e::isAbove(w->id, overlayId); }));
  e2e::clickAt(inWindow(*w, kFrame3Left, kFrame3Top, 90, 2340));
  EXPECT_TRUE(ProgramRun::waitFor([&] { return e2e::isAbove(overlayId, w->id); }));

  // Save with the start-up box ticked, then without.
  e2e::clickAt(inWindow(*w, 0, 0, 60, 5070));
  e2e::clickAt(inWindow(*w, 0, 0, 3150, 4800, {40, 15}));
  EXPECT_TRUE(ProgramRun::waitFor([&] { return p.config.read("Windows Startup") == "1"; }));
  EXPECT_TRUE(ProgramRun::waitFor([&] { return p.config.autostartEntryExists(); }));
  EXPECT_EQ(p.config.read("Ghost Mode"), "True");
  EXPECT_EQ(p.config.read("Normal Mode"), "False");
  EXPECT_EQ(p.config.read("On Top"), "1");
  EXPECT_EQ(p.config.read("IP"), "127.0.0.1");
  EXPECT_EQ(p.config.read("Sec"), "5");
  EXPECT_NE(p.config.read("Width"), "1830");
  EXPECT_EQ(p.config.read("Text Color"), "16777215");
  EXPECT_EQ(p.config.read("Font Bold"), "True");

  e2e::clickAt(inWindow(*w, 0, 0, 60, 5070));
  e2e::clickAt(inWindow(*w, 0, 0, 3150, 4800, {40, 15}));
  EXPECT_TRUE(ProgramRun::waitFor([&] { return p.config.read("Windows Startup") == "0"; }));
  EXPECT_TRUE(ProgramRun::waitFor([&] { return !p.config.autostartEntryExists(); }));
  EXPECT_EQ(p.run->terminate(), 0);
}

TEST(ProgramUse, OnlyALeftDoubleClickOnTheTrayIconOpensTheWindow) {
  REQUIRE_DISPLAY();
  Running p;
  ASSERT_TRUE(p.start(false)) << p.run->log();
  const QPoint icon = p.icon->rect.center();

  e2e::clickAt(icon, "1");
  settle();
  EXPECT_FALSE(p.settingsShown()) << "a single left click opened the window";

  // A right double-click pops the menu up on the first release; the window
  // stays hidden.
  e2e::clickAt(icon, "3", 2);
  settle();
  e2e::xdo({"key", "Escape"});
  settle();
  e2e::xdo({"key", "Escape"});
  EXPECT_FALSE(p.settingsShown()) << "a right double-click opened the window";

  e2e::clickAt(icon, "1", 2);
  EXPECT_TRUE(ProgramRun::waitFor([&] { return p.settingsShown(); })) << "a left double-click did not open the window";
  EXPECT_EQ(p.run->terminate(), 0);
}

TEST(ProgramUse, TheTrayMenuOpensTheWindowAndExitAsksFirst) {
  REQUIRE_DISPLAY();
  Running p;
  ASSERT_TRUE(p.start(false)) << p.run->log();
  const QPoint icon = p.icon->rect.center();
  std::optional<XWindow> menu;

  // A right click pops the menu up; its first entry is "Settings".
  e2e::clickAt(icon, "3");
  ASSERT_TRUE(ProgramRun::waitFor([&] { return (menu = p.run->otherWindow()).has_value(); })) << "no menu";
  settle();
  e2e::xdo({"key", "Down", "Return"});
  EXPECT_TRUE(ProgramRun::waitFor([&] { return p.settingsShown(); }));

  // The last entry is "Exit": the question, then No keeps everything.
  auto askExit = [&] {
    e2e::clickAt(icon, "3");
    if (!ProgramRun::waitFor([&] { return p.run->otherWindow().has_value(); })) return std::optional<XWindow>();
    settle();
    e2e::xdo({"key", "Up", "Return"});
    std::optional<XWindow> question;
    ProgramRun::waitFor([&] {
      question = p.run->otherWindow();
      return question && e2e::isDialog(*question);
    });
    return question && e2e::isDialog(*question) ? question : std::optional<XWindow>();
  };
  std::optional<XWindow> question = askExit();
  ASSERT_TRUE(question.has_value()) << "no exit question";
  e2e::xdo({"windowfocus", std::to_string(question->id)});
  settle();
  e2e::xdo({"key", "Escape"});
  EXPECT_TRUE(ProgramRun::waitFor([&] { return !p.run->otherWindow().has_value(); }));
  settle();
  EXPECT_TRUE(p.run->running());
  EXPECT_TRUE(p.run->overlayWindow().has_value());
  EXPECT_TRUE(p.run->trayIcon().has_value());

  question = askExit();
  ASSERT_TRUE(question.has_value()) << "no exit question the second time";
  e2e::xdo({"windowfocus", std::to_string(question->id)});
  settle();
  e2e::xdo({"key", "Return"});
  EXPECT_EQ(p.run->waitForExit(10s), 0) << "Yes did not end the program";
}

}  // namespace
