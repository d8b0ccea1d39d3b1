// The program under a real window manager with a compositor: openbox and
// picom on the private X display. Openbox frames the settings window, owns
// the close box, the always-on-top layer and the interactive move; picom
// blends translucent windows with what lies below. The first run must place
// the overlay right of the settings window's frame (not of its client
// area), the close box must only hide the window, the overlay must stay in
// the above layer, a drag must store the new place, and transparency mode
// must really show the desktop through the overlay. Started with stored
// settings, the overlay must stay off the taskbar and pager (openbox
// forgets a window's states each time it is hidden, which the start does)
// and leave the keyboard with the window the user works in.
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using e2e::ConfigHome;
using e2e::ProgramRun;
using e2e::XWindow;

constexpr unsigned kDesktopColor = 0x204080;

// The window's client area on the root window (xwininfo's absolute corner:
// xdotool's geometry of a reparented window is off by the frame).
std::optional<QRect> clientRect(unsigned long id) {
  const auto info = e2e::session()->tool({"xwininfo", "-id", std::to_string(id)});
  if (info.exitCode != 0) return std::nullopt;
  auto value = [&](const std::string& label) {
    const auto at = info.out.find(label);
    return at == std::string::npos ? -1 : std::atoi(info.out.c_str() + at + label.size());
  };
  const int x = value("Absolute upper-left X:"), y = value("Absolute upper-left Y:");
  const int w = value("Width:"), h = value("Height:");
  if (w <= 0 || h <= 0) return std::nullopt;
  return QRect(x, y, w, h);
}

// _NET_FRAME_EXTENTS (left, right, top, bottom) as margins.
std::optional<QMargins> frameExtents(unsigned long id) {
  const std::string text = e2e::xprop(id, "_NET_FRAME_EXTENTS");
  const auto eq = text.find('=');
  if (eq == std::string::npos) return std::nullopt;
  int l = 0, r = 0, t = 0, b = 0;
  if (std::sscanf(text.c_str() + eq + 1, " %d, %d, %d, %d", &l, &r, &t, &b) != 4) return std::nullopt;
  return QMargins(l, t, r, b);
}

// The managed windows from bottom to top.
std::vector<unsigned long> stacking() {
  const auto result = e2e::session()->tool({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
  std::vector<unsigned long> ids;
  const auto hash = result.out.find('#');
  if (hash == std::string::npos) return ids;
  std::istringstream list(result.out.substr(hash + 1));
  for (std::string item; std::getline(list, item, ',');) ids.push_back(std::stoul(item, nullptr, 16));
  return ids;
}

bool stackedAbove(unsigned long upper, unsigned long lower) {
  const auto ids = stacking();
  const auto u = std::find(ids.begin(), ids.end(), upper), l = std::find(ids.begin(), ids.end(), lower);
  return u != ids.end() && l != ids.end() && u > l;
}

std::optional<QImage> screenshot() {
  char pattern[] = "/tmp/velmora-wm-shot-XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) return std::nullopt;
  close(fd);
  const std::string png = std::string(pattern) + ".png";
  std::optional<QImage> image;
  QImage loaded;
  if (e2e::session()->screenshot(png) && loaded.load(QString::fromStdString(png))) image = loaded;
  std::remove(pattern);
  std::remove(png.c_str());
  return image;
}

bool near(unsigned a, unsigned b, int tolerance) {
  for (int shift : {16, 8, 0})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

std::string hex(unsigned rgb) {
  std::ostringstream out;
  out << "#" << std::hex << rgb;
  return out.str();
}

class UnderOpenbox : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testsupport::XSession* x = e2e::session();
    if (!x) {
      whyNot_ = e2e::whyNoSession();
      return;
    }
    if (!x->setDesktopColor(kDesktopColor)) whyNot_ = "the desktop colour could not be set";
    else if (x->startWindowManager(&whyNot_) && x->startCompositor(&whyNot_)) ready_ = true;
  }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << whyNot_;
  }
  static inline bool ready_ = false;
  static inline std::string whyNot_;
};

TEST_F(UnderOpenbox, FirstRunPutsTheOverlayRightOfTheSettingsWindowsFrame) {
  ConfigHome config;
  ProgramRun run(config);
  ASSERT_TRUE(run.start());
  std::optional<XWindow> settings, overlay;
  ASSERT_TRUE(ProgramRun::waitFor([&] { return (settings = run.settingsWindow()).has_value(); })) << run.log();
  ASSERT_TRUE(ProgramRun::waitFor([&] { return !config.read("Left").empty(); }));
  std::optional<QMargins> extents;
  ASSERT_TRUE(ProgramRun::waitFor([&] { return (extents = frameExtents(settings->id)).has_value(); }))
      << "openbox put no frame around the settings window";
  const auto client = clientRect(settings->id);
  ASSERT_TRUE(client.has_value());
  const QRect frame = client->marginsAdded(*extents);
  ASSERT_GT(extents->top(), 0) << "the frame has no title bar";

  // Right of the frame with a 100-twip gap, at the frame's vertical middle
  // (openbox frames the window after it is shown: the stored place follows).
  double left = 0, top = 0;
  EXPECT_TRUE(ProgramRun::waitFor([&] {
    left = std::stod(config.read("Left"));
    top = std::stod(config.read("Top"));
    return std::abs(left - ((frame.right() + 1) * 15 + 100)) <= 15 &&
           std::abs(top - (frame.top() * 15 + frame.height() * 15 / 2.0)) <= 15;
  })) << "stored " << left << "," << top << " for the frame " << frame.x() << "," << frame.y() << " "
      << frame.width() << "x" << frame.height();
  ASSERT_TRUE(ProgramRun::waitFor([&] { return (overlay = run.overlayWindow()).has_value(); })) << run.log();
  std::optional<QRect> placed;
  ASSERT_TRUE(ProgramRun::waitFor([&] {
    placed = clientRect(overlay->id);
    return placed && std::abs(placed->left() - left / 15) <= 1 && std::abs(placed->top() - top / 15) <= 1;
  })) << "overlay at " << (placed ? placed->x() : -1) << "," << (placed ? placed->y() : -1);
  EXPECT_GT(placed->left(), frame.right()) << "the overlay covers the settings window's frame";
  EXPECT_EQ(run.terminate(), 0) << run.log();
}

TEST_F(UnderOpenbox, TheCloseBoxOnlyHidesTheSettingsWindow) {
  ConfigHome config;
  ProgramRun run(config);
  ASSERT_TRUE(run.start());
  std::optional<XWindow> settings;
  ASSERT_TRUE(ProgramRun::waitFor([&] { return (settings = run.settingsWindow()).has_value(); })) << run.log();
  ASSERT_TRUE(ProgramRun::waitFor([&] { return run.overlayWindow().has_value(); })) << run.log();
  // What openbox's close button sends: _NET_CLOSE_WINDOW to the manager.
  ASSERT_EQ(e2e::session()->tool({"wmctrl", "-i", "-c", std::to_string(settings->id)}).exitCode, 0);
  EXPECT_TRUE(ProgramRun::waitFor([&] { return !run.settingsWindow().has_value(); })) << "the window stayed";
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(run.running()) << "the close box ended the program\n" << run.log();
  EXPECT_TRUE(run.overlayWindow().has_value());
  EXPECT_EQ(run.terminate(), 0) << run.log();
}

TEST_F(UnderOpenbox, TheOverlayStaysInTheAboveLayer) {
  ConfigHome config;
  config.write("On Top", "1");
  ProgramRun run(config);
  ASSERT_TRUE(run.start());
  std::optional<XWindow> settings, overlay;
  ASSERT_TRUE(ProgramRun::waitFor([&] { return (settings = run.settingsWindow()).has_value(); })) << run.log();
  ASSERT_TRUE(ProgramRun::waitFor([&] { return (overlay = run.overlayWindow()).has_value(); })) << run.log();
  EXPECT_TRUE(ProgramRun::waitFor([&] {
    return e2e::xprop(overlay->id, "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE") != std::string::npos;
  })) << "state: " << e2e::xprop(overlay->id, "_NET_WM_STATE");
  // Activating the settings window raises it, but not over the above layer.
  ASSERT_EQ(e2e::session()->tool({"wmctrl", "-i", "-a", std::to_string(settings->id)}).exitCode, 0);
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(stackedAbove(overlay->id, settings->id));
  EXPECT_EQ(run.terminate(), 0) << run.log();
}

TEST_F(UnderOpenbox, ADragMovesTheOverlayAndStoresItsPlace) {
  ConfigHome config;
  for (const auto& [name, value] : std::map<std::string, std::string>{
           {"Not First Run", "True"}, {"Top", "4500"}, {"Left", "4500"}, {"IP", "127.0.0.1"}})
    config.write(name, value);
  ProgramRun run(config);
  ASSERT_TRUE(run.start());
  std::optional<XWindow> overlay;
  ASSERT_TRUE(ProgramRun::waitFor([&] { return (overlay = run.overlayWindow()).has_value(); })) << run.log();
  std::optional<QRect> before;
  ASSERT_TRUE(ProgramRun::waitFor([&] {
    before = clientRect(overlay->id);
    return before && std::abs(before->left() - 300) <= 1;
  }));
  const QPoint grab = before->center();
  e2e::xdo({"mousemove", std::to_string(grab.x()), std::to_string(grab.y())});
  std::this_thread::sleep_for(200ms);
  e2e::xdo({"mousedown", "1"});
  for (int step = 1; step <= 6; ++step) {
    std::this_thread::sleep_for(60ms);
    e2e::xdo({"mousemove", std::to_string(grab.x() + step * 20), std::to_string(grab.y() + step * 10)});
  }
  // The button stays down until the window has followed (a loaded machine
  // may start the move late).
  std::optional<QRect> after;
  EXPECT_TRUE(ProgramRun::waitFor([&] {
    after = clientRect(overlay->id);
    return after && after->left() - before->left() >= 100 - 2;
  })) << "the overlay did not follow the pointer";
  e2e::xdo({"mouseup", "1"});
  ASSERT_TRUE(ProgramRun::waitFor([&] { return config.read("Left") != "4500"; })) << "no place stored\n" << run.log();
  std::this_thread::sleep_for(200ms);
  after = clientRect(overlay->id);
  ASSERT_TRUE(after.has_value());
  // The drag starts at the first move with the button down (20, 10 in).
  EXPECT_NEAR(after->left() - before->left(), 100, 2);
  EXPECT_NEAR(after->top() - before->top(), 50, 2);
  // Stored in twips: the window's place (its frame's, which openbox may give
  // a border), so the next start puts it back there.
  EXPECT_NEAR(std::stod(config.read("Left")) / 15, after->left(), 2);
  EXPECT_NEAR(std::stod(config.read("Top")) / 15, after->top(), 2);
  EXPECT_EQ(run.terminate(), 0) << run.log();
}

// A later start: stored settings, the overlay at a stored place.
void storeLaterRun(const ConfigHome& config) {
  for (const auto& [name, value] : std::map<std::string, std::string>{{"Not First Run", "True"},
                                                                      {"Top", "3000"},
                                                                      {"Left", "6000"},
                                                                      {"IP", "127.0.0.1"},
                                                                      {"Probe Gateway", "False"}})
    config.write(name, value);
}

unsigned long activeWindow() {
  const std::string text = e2e::session()->tool({"xprop", "-root", "_NET_ACTIVE_WINDOW"}).out;
  const auto hash = text.find('#');
  return hash == std::string::npos ? 0 : std::strtoul(text.c_str() + hash + 1, nullptr, 16);
}

TEST_F(UnderOpenbox, TheOverlayStaysOffTheTaskbarAndPagerAtEveryStart) {
  ConfigHome config;
  storeLaterRun(config);
  for (int start = 1; start <= 4; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    ProgramRun run(config);
    ASSERT_TRUE(run.start());
    std::optional<XWindow> overlay;
    ASSERT_TRUE(ProgramRun::waitFor([&] { return (overlay = run.overlayWindow()).has_value(); })) << run.log();
    // The start-up is over once the place is the stored one; the state
    // must be there then and stay.
    ASSERT_TRUE(ProgramRun::waitFor([&] {
      const auto at = clientRect(overlay->id);
      return at && std::abs(at->left() - 400) <= 1;
    }));
    std::this_thread::sleep_for(1s);
    const std::string state = e2e::xprop(overlay->id, "_NET_WM_STATE");
    EXPECT_NE(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << state;
    EXPECT_NE(state.find("_NET_WM_STATE_SKIP_PAGER"), std::string::npos) << state;
    EXPECT_EQ(run.terminate(), 0) << run.log();
  }
}

TEST_F(UnderOpenbox, TheWindowTheUserWorksInKeepsTheKeyboardWhileTheProgramStarts) {
  testsupport::ChildProcess editor;
  ASSERT_TRUE(editor.start({"xmessage", "-name", "velmora-focus-test", "-geometry", "+40+600", "working here"},
                           e2e::session()->environment()));
  unsigned long busy = 0;
  ASSERT_TRUE(ProgramRun::waitFor([&] {
    const auto found = e2e::session()->tool({"xdotool", "search", "--onlyvisible", "--classname", "velmora-focus-test"});
    busy = std::strtoul(found.out.c_str(), nullptr, 10);
    return busy != 0;
  })) << "xmessage did not show";
  ConfigHome config;
  storeLaterRun(config);
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    ASSERT_EQ(e2e::session()->tool({"wmctrl", "-i", "-a", std::to_string(busy)}).exitCode, 0);
    ASSERT_TRUE(ProgramRun::waitFor([&] { return activeWindow() == busy; })) << "xmessage was not activated";
    ProgramRun run(config);
    ASSERT_TRUE(run.start());
    std::optional<XWindow> overlay;
    ASSERT_TRUE(ProgramRun::waitFor([&] { return (overlay = run.overlayWindow()).has_value(); })) << run.log();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(activeWindow(), busy) << "the active window is " << activeWindow() << ", the overlay "
                                    << overlay->id;
    const std::string state = e2e::xprop(overlay->id, "_NET_WM_STATE");
    EXPECT_EQ(state.find("_NET_WM_STATE_FOCUSED"), std::string::npos) << state;
    EXPECT_EQ(run.terminate(), 0) << run.log();
  }
  editor.stop();
}

// tint2 in place of trayer, as on an openbox desktop: its system tray takes
// the icon (XEmbed), a right click on it opens the menu, "Exit" asks and
// Yes ends the program; the overlay stays out of tint2's task list.
TEST_F(UnderOpenbox, Tint2DocksTheIconAndItsMenuEndsTheProgram) {
  if (!testsupport::haveProgram("tint2")) GTEST_SKIP() << "tint2 is not installed (scripts/bootstrap installs it)";
  testsupport::XSession* x = e2e::session();
  x->stopTray();
  ASSERT_TRUE(ProgramRun::waitFor([&] { return !x->trayOwned(); })) << "trayer kept the tray";
  // tint2 writes its default configuration into the home it is given.
  ConfigHome panelHome;
  testsupport::Environment panelEnv = x->environment();
  panelEnv["HOME"] = panelHome.path();
  panelEnv["XDG_CONFIG_HOME"] = panelHome.path() + "/config";
  testsupport::ChildProcess panel;
  ASSERT_TRUE(panel.start({"tint2"}, panelEnv, panelHome.path() + "/tint2.log"));
  struct TrayBack {
    testsupport::XSession* x;
    testsupport::ChildProcess& panel;
    ~TrayBack() {
      panel.stop();
      x->startTray();
    }
  } trayBack{x, panel};
  ASSERT_TRUE(ProgramRun::waitFor([&] { return x->trayOwned(); })) << "tint2 took no tray";

  ConfigHome config;
  storeLaterRun(config);
  ProgramRun run(config);
  ASSERT_TRUE(run.start());
  std::optional<XWindow> icon, overlay;
  ASSERT_TRUE(ProgramRun::waitFor([&] { return (icon = run.trayIcon()).has_value(); })) << run.log();
  ASSERT_TRUE(ProgramRun::waitFor([&] { return (overlay = run.overlayWindow()).has_value(); })) << run.log();
  std::this_thread::sleep_for(1s);
  const std::string state = e2e::xprop(overlay->id, "_NET_WM_STATE");
  EXPECT_NE(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << state;

  // The last entry of the menu is "Exit"; Yes ends the program.
  e2e::clickAt(icon->rect.center(), "3");
  std::optional<XWindow> menu;
  ASSERT_TRUE(ProgramRun::waitFor([&] { return (menu = run.otherWindow()).has_value(); })) << "no menu\n" << run.log();
  std::this_thread::sleep_for(300ms);
  e2e::xdo({"key", "Up", "Return"});
  std::optional<XWindow> question;
  ASSERT_TRUE(ProgramRun::waitFor([&] {
    for (const XWindow& w : run.visibleWindows())
      if (e2e::isDialog(w)) return (question = w).has_value();
    return false;
  })) << "no exit question\n" << run.log();
  e2e::xdo({"windowactivate", "--sync", std::to_string(question->id)});
  const auto answered = std::chrono::steady_clock::now();
  e2e::xdo({"key", "Return"});
  EXPECT_EQ(run.waitForExit(10s), 0) << "Yes did not end the program\n" << run.log();
  // Told, never judged.
  std::printf("Exit, Yes to the end under openbox with tint2: %lld ms\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - answered)
                      .count()));
}

TEST_F(UnderOpenbox, TransparencyModeBlendsWithTheDesktop) {
  ConfigHome config;
  for (const auto& [name, value] : std::map<std::string, std::string>{
           {"Not First Run", "True"}, {"Top", "4500"}, {"Left", "6000"}, {"Background Color", "255"},
           {"Trans Mode", "True"}, {"Trans Mode Value", "128"}, {"IP", "127.0.0.1"}})
    config.write(name, value);
  ProgramRun run(config);
  ASSERT_TRUE(run.start());
  std::optional<XWindow> overlay;
  ASSERT_TRUE(ProgramRun::waitFor([&] { return (overlay = run.overlayWindow()).has_value(); })) << run.log();
  std::optional<QRect> at;
  ASSERT_TRUE(ProgramRun::waitFor([&] { return (at = clientRect(overlay->id)) && std::abs(at->left() - 400) <= 1; }));
  // Half of the red background over half of the desktop colour.
  const unsigned red = 0xFF0000;
  auto mix = [](unsigned a, unsigned b, int shift) {
    return static_cast<unsigned>((((a >> shift) & 0xFF) * 128 + ((b >> shift) & 0xFF) * 127) / 255) << shift;
  };
  const unsigned blended = mix(red, kDesktopColor, 16) | mix(red, kDesktopColor, 8) | mix(red, kDesktopColor, 0);
  const QPoint sample(at->center().x(), at->top() + 3);
  unsigned seen = 0;
  EXPECT_TRUE(ProgramRun::waitFor([&] {
    const auto shot = screenshot();
    seen = shot ? shot->pixel(sample) & 0xFFFFFF : 0;
    return near(seen, blended, 12);
  })) << "seen " << hex(seen) << ", a blend would be " << hex(blended) << "\n" << run.log();
  EXPECT_EQ(run.terminate(), 0) << run.log();
}

}  // namespace
