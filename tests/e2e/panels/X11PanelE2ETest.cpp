// The program beside the real panels of two X11 desktops, both run as the
// desktop's user with a private session bus, under openbox: xfce4-panel
// (XFCE's, its system tray plugin hosting StatusNotifierItems) and
// lxqt-panel (LXQt's, its status notifier plugin). Neither sends
// ContextMenu: each reads the item's exported menu and draws it itself.
// The icon must register with the panel's own watcher and appear on the
// panel; a real right click on it must show the menu through the panel's
// calls on the exported menu, and the entries picked there must act:
// "History" opens the history window, "Exit" asks and Yes ends the program.
#include "PanelDesktop.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using e2e::PanelDesktop;

struct PanelCase {
  const char* name;
  const char* program;
  // Configuration files below the user's home: one panel along the top
  // edge, 32 pixels high, holding only the tray.
  std::vector<std::pair<std::string, std::string>> files;
};

void PrintTo(const PanelCase& panel, std::ostream* out) { *out << panel.program; }

const PanelCase kXfce{"xfce4_panel",
                      "xfce4-panel",
                      {{".config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml",
                        R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)"}}};

const PanelCase kLxqt{"lxqt_panel",
                      "lxqt-panel",
                      {{".config/lxqt/panel.conf", R"([General]
__userfile__=true

[panel1]
alignment=-1
desktop=0
hidable=false
lineCount=1
lockPanel=true
panelSize=32
iconSize=22
plugins=statusnotifier
position=Top
width=100
widthPercent=true

[statusnotifier]
type=statusnotifier
)"}}};

// The strip along the top edge the panels take.
const QRect kPanelStrip(0, 0, 1280, 40);

struct Window {
  unsigned long id = 0;
  std::string name;
};

class OnARealPanel : public ::testing::TestWithParam<PanelCase> {
 protected:
  void SetUp() override {
    const PanelCase& panel = GetParam();
    if (!testsupport::haveProgram(panel.program))
      GTEST_SKIP() << panel.program << " is not installed (scripts/bootstrap installs it)";
    std::string whyNot;
    x_ = testsupport::XSession::start(&whyNot);
    if (!x_) GTEST_SKIP() << whyNot;
    ASSERT_TRUE(x_->startWindowManager(&whyNot)) << whyNot;
    desktop_ = PanelDesktop::onX(*x_, &whyNot);
    ASSERT_TRUE(desktop_) << whyNot;
    for (const auto& [path, text] : panel.files) desktop_->writeHomeFile(path, text);
    ASSERT_TRUE(desktop_->startPanel({panel.program}, &whyNot)) << whyNot;
  }
  void TearDown() override {
    desktop_.reset();
    x_.reset();
  }

  std::optional<QImage> screenshot() const {
    const std::string png = desktop_->home() + "/../shot.png";
    QImage image;
    if (!x_->screenshot(png) || !image.load(QString::fromStdString(png))) return std::nullopt;
    return image;
  }

  std::vector<Window> programWindows() const {
    std::vector<Window> windows;
    const auto found =
        x_->tool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(desktop_->programPid())});
    std::istringstream ids(found.out);
    for (unsigned long id; ids >> id;) {
      const auto name = x_->tool({"xdotool", "getwindowname", std::to_string(id)});
      windows.push_back({id, name.out.substr(0, name.out.find('\n'))});
    }
    return windows;
  }
  std::optional<Window> windowNamed(const std::string& start) const {
    for (const Window& w : programWindows())
      if (w.name.rfind(start, 0) == 0) return w;
    return std::nullopt;
  }
  std::optional<Window> question() const {
    for (const Window& w : programWindows())
      if (x_->tool({"xprop", "-id", std::to_string(w.id), "_NET_WM_WINDOW_TYPE"}).out.find("DIALOG") !=
          std::string::npos)
        return w;
    return std::nullopt;
  }

  // A right click on the icon, then keys in the menu the panel shows; true
  // once the panel asked the program's menu to get ready (it is about to be
  // drawn) and the keys were sent.
  bool pickFromMenu(QPoint icon, const std::string& keys) {
    const std::size_t asked = desktop_->menuCalls("AboutToShow").size();
    const auto closed = screenshot();
    if (!closed) return false;
    x_->tool({"xdotool", "mousemove", std::to_string(icon.x()), std::to_string(icon.y()), "click", "3"});
    if (!testsupport::waitFor([&] { return desktop_->menuCalls("AboutToShow").size() > asked; }, 10s)) return false;
    // The keys go to the menu once the panel has drawn it, right below
    // itself next to the icon (the overlay lies farther right).
    QRect menu;
    if (!testsupport::waitFor(
            [&] {
              const auto now = screenshot();
              if (now) menu = e2e::changedArea(*closed, *now, QRect(0, kPanelStrip.bottom() - 8, 300, 300));
              return menu.height() >= 40 && menu.top() <= kPanelStrip.bottom() + 8;
            },
            10s))
      return false;
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "100"};
    std::istringstream words(keys);
    for (std::string key; words >> key;) argv.push_back(key);
    return x_->tool(argv).exitCode == 0;
  }

  std::unique_ptr<testsupport::XSession> x_;
  std::unique_ptr<PanelDesktop> desktop_;
};

TEST_P(OnARealPanel, TheIconAppearsAndTheMenuThePanelDrawsReachesHistoryAndExit) {
  const auto before = screenshot();
  ASSERT_TRUE(before.has_value());
  // A later start: the overlay at a stored place well below the panel.
  ASSERT_TRUE(desktop_->startProgram({{"Not First Run", "True"}, {"Top", "4500"}, {"Left", "6000"}}));
  EXPECT_TRUE(testsupport::waitFor([&] { return desktop_->programItemRegistered(); }, 20s))
      << "the panel's watcher lists no item of the program\n" << desktop_->programLog() << desktop_->panelLog();

  // The panel draws the icon: something appears on the strip it holds.
  QRect icon;
  ASSERT_TRUE(testsupport::waitFor(
      [&] {
        const auto now = screenshot();
        if (now) icon = e2e::changedArea(*before, *now, kPanelStrip);
        return !icon.isEmpty() && icon.width() >= 8 && icon.height() >= 8;
      },
      20s))
      << "nothing appeared on the panel\n" << desktop_->programLog() << desktop_->panelLog();
  EXPECT_LE(icon.width(), 48) << "more than an icon changed on the panel";

  // Up from no entry goes to the last ("Exit"), then to "Options" and to
  // "History".
  ASSERT_TRUE(pickFromMenu(icon.center(), "Up Up Up Return"))
      << "the right click made the panel ask nothing of the exported menu\n" << desktop_->panelLog();
  EXPECT_TRUE(testsupport::waitFor([&] { return windowNamed("History - Velmora").has_value(); }, 15s))
      << "History did not open the history window\n" << desktop_->programLog();
  EXPECT_FALSE(desktop_->menuCalls("Event").empty()) << "the panel reported no click on an entry";

  ASSERT_TRUE(pickFromMenu(icon.center(), "Up Return"));
  std::optional<Window> asked;
  ASSERT_TRUE(testsupport::waitFor([&] { return (asked = question()).has_value(); }, 15s))
      << "Exit asked nothing\n" << desktop_->programLog();
  x_->tool({"xdotool", "windowactivate", "--sync", std::to_string(asked->id)});
  const auto answered = std::chrono::steady_clock::now();
  x_->tool({"xdotool", "key", "Return"});
  EXPECT_EQ(desktop_->waitForProgramExit(10s), 0) << "Yes did not end the program\n" << desktop_->programLog();
  // Told, never judged (it includes xdotool's own start).
  std::printf("Exit, Yes to the end beside %s: %lld ms\n", GetParam().program,
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - answered)
                      .count()));
  // The panel was never asked to let the program pop its own menu up.
  for (const e2e::BusMessage& m : desktop_->busMessages()) EXPECT_NE(m.member, "ContextMenu");
}

// A panel restarted while the program runs (after a change to its
// configuration, or a crash): its new watcher gets exactly one item, also
// from xfce4-panel, which comes back as an X tray and a watcher at once.
TEST_P(OnARealPanel, ARestartedPanelGetsTheItemOnce) {
  ASSERT_TRUE(desktop_->startProgram({{"Not First Run", "True"}, {"Top", "4500"}, {"Left", "6000"}}));
  ASSERT_TRUE(testsupport::waitFor([&] { return desktop_->programItemRegistered(); }, 20s))
      << desktop_->programLog() << desktop_->panelLog();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(desktop_->calls("RegisterStatusNotifierItem").size(), 1u);
  std::string whyNot;
  ASSERT_TRUE(desktop_->restartPanel({GetParam().program}, &whyNot)) << whyNot;
  EXPECT_TRUE(testsupport::waitFor([&] { return desktop_->programItemRegistered(); }, 20s))
      << "the restarted panel lists no item of the program\n" << desktop_->programLog() << desktop_->panelLog();
  // Whatever more would come, comes with the watcher's first signals.
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(desktop_->calls("RegisterStatusNotifierItem").size(), 2u);
  EXPECT_EQ(desktop_->terminateProgram(), 0) << desktop_->programLog();
}

INSTANTIATE_TEST_SUITE_P(Panels, OnARealPanel, ::testing::Values(kXfce, kLxqt),
                         [](const ::testing::TestParamInfo<PanelCase>& info) { return info.param.name; });

}  // namespace
