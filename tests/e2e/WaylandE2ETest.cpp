// The program in a Wayland session: headless sway with XWayland, where the
// overlay must float at its stored place and size with the desktop visible
// around it (it is not a window the compositor tiles or centres), keep its
// translucency and drag like anywhere else; and the same sway without
// XWayland, where the program says once why the overlay cannot float and
// still opens its settings window.
#include "OnMachineSettings.h"
#include "SwaySession.h"

#include "app/store/ModMain.h"

#include <QDir>
#include <QImage>
#include <QLibraryInfo>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <signal.h>

namespace {

using namespace std::chrono_literals;
using testsupport::SwaySession;

struct XRect {
  unsigned long id = 0;
  QRect rect;
  std::string name;
};

// One run of the program as a client of the session, with its own settings
// store (seeded from the test) in a folder the session's user owns.
class WaylandRun {
 public:
  explicit WaylandRun(SwaySession& session) : session_(session) {
    folder_ = session.makeUserFolder("run" + std::to_string(++runs_));
    configHome_ = folder_ + "/config";
    // The build folder may not be readable by the session's user.
    program_ = folder_ + "/velmora";
    std::filesystem::copy_file(VELMORA_PROGRAM, program_);
    std::filesystem::create_directories(configHome_);
    testsupport::seedOnMachineSettings([this](const char* name, const char* value) { write(name, value); });
  }
  ~WaylandRun() {
    if (process_.pid() > 0) process_.stop(15);
  }

  void write(const std::string& name, const std::string& value) {
    setenv("XDG_CONFIG_HOME", configHome_.c_str(), 1);
    app::ModMain::WriteSetting("Velmora", name, value);
  }
  std::string read(const std::string& name) const {
    setenv("XDG_CONFIG_HOME", configHome_.c_str(), 1);
    return app::ModMain::ReadSetting("Velmora", name);
  }

  bool start() {
    session_.giveToUser(folder_);
    const testsupport::Environment env =
        session_.clientEnvironment({{"XDG_CONFIG_HOME", configHome_},
                                    // No session bus: no tray host to find, and nothing of the test's.
                                    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-e2e-no-bus"}});
    return process_.start(session_.asClient({program_}, env), {}, folder_ + "/velmora.log");
  }
  bool running() { return process_.running(); }
  int terminate() {
    if (process_.pid() <= 0) return -1;
    kill(process_.pid(), SIGTERM);
    return process_.wait(10s);
  }
  std::string log() const {
    std::ifstream in(folder_ + "/velmora.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The program's mapped X windows (through XWayland).
  std::vector<XRect> xWindows() const {
    std::vector<XRect> windows;
    const auto found = session_.tool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(process_.pid())});
    std::istringstream ids(found.out);
    for (unsigned long id; ids >> id;) {
      const auto geometry = session_.tool({"xdotool", "getwindowgeometry", "--shell", std::to_string(id)});
      if (geometry.exitCode != 0) continue;
      std::map<std::string, int> values;
      std::istringstream lines(geometry.out);
      for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
      }
      const auto name = session_.tool({"xdotool", "getwindowname", std::to_string(id)});
      windows.push_back({id, QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]),
                         name.out.substr(0, name.out.find('\n'))});
    }
    return windows;
  }
  // The overlay: our window larger than an icon that is not the settings
  // window (no menu or dialog is opened here).
  std::optional<XRect> overlay() const {
    for (const XRect& w : xWindows())
      if (w.name.rfind("Settings - Velmora", 0) != 0 && w.rect.width() > 32 && w.rect.height() > 32) return w;
    return std::nullopt;
  }
  std::optional<testsupport::ManagedWindow> settingsWindow() const {
    return testsupport::findManagedWindow(session_.tree(), "Settings - Velmora");
  }

 private:
  SwaySession& session_;
  static inline int runs_ = 0;
  std::string folder_, configHome_, program_;
  testsupport::ChildProcess process_;
};

bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 15s) {
  return testsupport::waitFor(cond, timeout);
}

unsigned rgbAt(const QImage& image, QPoint at) { return image.pixel(at) & 0xFFFFFF; }

bool near(unsigned a, unsigned b, int tolerance = 6) {
  for (int shift : {16, 8, 0})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

int countNear(const QImage& image, unsigned rgb) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += near(rgbAt(image, {x, y}), rgb) ? 1 : 0;
  return count;
}

std::string hex(unsigned rgb) {
  std::ostringstream out;
  out << "#" << std::hex << rgb;
  return out.str();
}

class WaylandWithXWayland : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { session_ = SwaySession::start(&whyNot_, {}).release(); }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  void SetUp() override {
    if (!session_) GTEST_SKIP() << whyNot_;
  }
  static inline SwaySession* session_ = nullptr;
  static inline std::string whyNot_;
};

TEST_F(WaylandWithXWayland, FirstRunShowsTheSettingsWindowAndFloatsTheOverlayBesideIt) {
  WaylandRun run(*session_);
  ASSERT_TRUE(run.start());
  std::optional<testsupport::ManagedWindow> settings;
  ASSERT_TRUE(waitFor([&] { return (settings = run.settingsWindow()).has_value(); })) << run.log();
  ASSERT_TRUE(waitFor([&] { return !run.read("Left").empty(); })) << run.log();
  const double left = std::stod(run.read("Left")), top = std::stod(run.read("Top"));
  std::optional<XRect> overlay;
  ASSERT_TRUE(waitFor([&] {
    return (overlay = run.overlay()).has_value() && std::abs(overlay->rect.left() - left / 15) <= 3;
  })) << run.log();
  // The first run stores the place when the window is shown and puts the
  // overlay there 250 ms later from the window's place then; the compositor
  // may have nudged the window by its border meanwhile.
  EXPECT_NEAR(overlay->rect.left(), left / 15, 3);
  EXPECT_NEAR(overlay->rect.top(), top / 15, 3);
  EXPECT_EQ(overlay->rect.size(), QSize(122, 48));
  // Beside the settings window, not over it.
  EXPECT_GE(overlay->rect.left(), settings->rect.right()) << "settings window at " << settings->rect.x() << ","
                                                          << settings->rect.y() << " " << settings->rect.width()
                                                          << "x" << settings->rect.height();
  // The settings window's dialogs: the background colour box (Picture1 in
  // Frame3, at 5040, 2760 twips) opens the colour dialog, a window of its
  // own that Escape closes again.
  std::optional<XRect> client;
  for (const XRect& w : run.xWindows())
    if (w.name.rfind("Settings - Velmora", 0) == 0) client = w;
  ASSERT_TRUE(client.has_value());
  const QPoint box = client->rect.topLeft() + QPoint(5040 / 15 + 8, 2760 / 15 + 8);
  session_->tool({"xdotool", "mousemove", std::to_string(box.x()), std::to_string(box.y()), "click", "1"});
  EXPECT_TRUE(waitFor([&] { return testsupport::findManagedWindow(session_->tree(), "Select Color").has_value(); }))
      << "no colour dialog\n" << run.log();
  session_->tool({"xdotool", "key", "Escape"});
  EXPECT_TRUE(waitFor([&] { return !testsupport::findManagedWindow(session_->tree(), "Select Color").has_value(); }));
  EXPECT_EQ(run.terminate(), 0) << run.log();
}

TEST_F(WaylandWithXWayland, TheOverlayFloatsAtItsStoredPlaceWithTheDesktopAroundIt) {
  WaylandRun run(*session_);
  for (const auto& [name, value] : std::map<std::string, std::string>{
           {"Not First Run", "True"}, {"Top", "3000"}, {"Left", "4500"}, {"Width", "2400"}, {"Height", "900"},
           {"Background Color", "255"}, {"On Top", "1"}, {"Normal Mode", "True"}, {"IP", "127.0.0.1"}})
    run.write(name, value);
  ASSERT_TRUE(run.start());
  // The overlay is mapped once at its design place while it loads; wait for
  // the start-up timer to put it where it belongs.
  std::optional<XRect> overlay;
  const QRect expected(300, 200, 160, 60);
  EXPECT_TRUE(waitFor([&] { return (overlay = run.overlay()).has_value() && overlay->rect == expected; }))
      << (overlay ? overlay->rect.x() : -1) << "," << (overlay ? overlay->rect.y() : -1) << " "
      << (overlay ? overlay->rect.width() : -1) << "x" << (overlay ? overlay->rect.height() : -1) << "\n"
      << run.log();
  ASSERT_TRUE(overlay.has_value());
  EXPECT_FALSE(run.settingsWindow().has_value());

  // What the compositor shows: the red overlay at its place, the desktop
  // colour right around it and everywhere else.
  QImage shot;
  const unsigned red = 0xFF0000;
  EXPECT_TRUE(waitFor([&] {
    const auto path = session_->screenshot("stored-place.png");
    if (!path || !shot.load(QString::fromStdString(*path))) return false;
    return near(rgbAt(shot, {expected.center().x(), expected.top() + 3}), red);
  })) << "overlay pixel " << hex(rgbAt(shot, {expected.center().x(), expected.top() + 3})) << "\n" << run.log();
  EXPECT_TRUE(near(rgbAt(shot, {expected.center().x(), expected.bottom() - 3}), red));
  for (const QPoint outside : {QPoint(expected.left() - 4, expected.center().y()), QPoint(expected.right() + 4, expected.center().y()),
                               QPoint(expected.center().x(), expected.top() - 4), QPoint(expected.center().x(), expected.bottom() + 4),
                               QPoint(4, 4), QPoint(shot.width() - 5, shot.height() - 5)})
    EXPECT_TRUE(near(rgbAt(shot, outside), SwaySession::kDesktopColor))
        << "at " << outside.x() << "," << outside.y() << ": " << hex(rgbAt(shot, outside));
  const int desktop = countNear(shot, SwaySession::kDesktopColor);
  EXPECT_GE(desktop, shot.width() * shot.height() - expected.width() * expected.height())
      << "something else covers the desktop";
  EXPECT_EQ(run.terminate(), 0) << run.log();
}


// The compositor shows XWayland windows' buffers as they are: the overlay
// must draw its translucency and its rounded corners into its own pixels.
TEST_F(WaylandWithXWayland, TransparencyAndRoundedCornersShowTheDesktopThrough) {
  WaylandRun run(*session_);
  for (const auto& [name, value] : std::map<std::string, std::string>{
           {"Not First Run", "True"}, {"Top", "3000"}, {"Left", "4500"}, {"Width", "2400"}, {"Height", "900"},
           {"Corner Size", "20"}, {"Background Color", "255"}, {"Trans Mode", "True"}, {"Trans Mode Value", "128"},
           {"IP", "127.0.0.1"}})
    run.write(name, value);
  ASSERT_TRUE(run.start());
  std::optional<XRect> overlay;
  ASSERT_TRUE(waitFor([&] {
    return (overlay = run.overlay()).has_value() && overlay->rect == QRect(300, 200, 160, 60);
  })) << run.log();
  const QRect at = overlay->rect;
  auto mix = [](unsigned a, unsigned b, int shift) {
    return static_cast<unsigned>((((a >> shift) & 0xFF) * 128 + ((b >> shift) & 0xFF) * 127) / 255) << shift;
  };
  const unsigned red = 0xFF0000, desktop = SwaySession::kDesktopColor;
  const unsigned blended = mix(red, desktop, 16) | mix(red, desktop, 8) | mix(red, desktop, 0);
  const QPoint inside(at.center().x(), at.top() + 4), corner(at.left() + 2, at.top() + 2);
  QImage shot;
  EXPECT_TRUE(waitFor([&] {
    const auto path = session_->screenshot("translucent.png");
    return path && shot.load(QString::fromStdString(*path)) && near(rgbAt(shot, inside), blended, 12);
  })) << "inside " << hex(rgbAt(shot, inside)) << ", a blend would be " << hex(blended);
  EXPECT_TRUE(near(rgbAt(shot, corner), desktop)) << "corner " << hex(rgbAt(shot, corner));
  EXPECT_EQ(run.terminate(), 0) << run.log();
}

// Pointer input inside the X server (XTEST; the headless compositor has no
// input devices): our own move loop drags the unmanaged overlay and stores
// its place, and in ghost mode the pointer finds no overlay under it.
TEST_F(WaylandWithXWayland, ADragStoresThePlaceAndGhostModeLetsThePointerThrough) {
  WaylandRun run(*session_);
  for (const auto& [name, value] : std::map<std::string, std::string>{
           {"Not First Run", "True"}, {"Top", "3000"}, {"Left", "4500"}, {"IP", "127.0.0.1"}})
    run.write(name, value);
  ASSERT_TRUE(run.start());
  std::optional<XRect> overlay;
  ASSERT_TRUE(waitFor([&] { return (overlay = run.overlay()).has_value() && overlay->rect.left() == 300; }))
      << run.log();
  const QPoint grab = overlay->rect.center();
  auto pointer = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return session_->tool(argv);
  };
  pointer({"mousemove", std::to_string(grab.x()), std::to_string(grab.y())});
  std::this_thread::sleep_for(200ms);
  pointer({"mousedown", "1"});
  // The drag starts at the first move with the button down.
  for (int step = 1; step <= 6; ++step) {
    std::this_thread::sleep_for(60ms);
    pointer({"mousemove", std::to_string(grab.x() + step * 20), std::to_string(grab.y() + step * 10)});
  }
  // The button stays down until the window has followed (a loaded machine
  // may start the move late).
  EXPECT_TRUE(waitFor([&] {
    const auto now = run.overlay();
    return now && now->rect.left() >= 300 + 100 - 2;
  })) << "the overlay did not follow the pointer";
  pointer({"mouseup", "1"});
  ASSERT_TRUE(waitFor([&] { return run.read("Left") != "4500"; })) << "no place stored\n" << run.log();
  const auto moved = run.overlay();
  ASSERT_TRUE(moved.has_value());
  EXPECT_NEAR(moved->rect.left(), 300 + 100, 2);
  EXPECT_NEAR(moved->rect.top(), 200 + 50, 2);
  EXPECT_NEAR(std::stod(run.read("Left")) / 15, moved->rect.left(), 1);
  EXPECT_NEAR(std::stod(run.read("Top")) / 15, moved->rect.top(), 1);
  EXPECT_EQ(run.terminate(), 0) << run.log();

  WaylandRun ghost(*session_);
  for (const auto& [name, value] : std::map<std::string, std::string>{
           {"Not First Run", "True"}, {"Top", "3000"}, {"Left", "4500"}, {"Ghost Mode", "True"},
           {"Ghost Mode Value", "200"}, {"IP", "127.0.0.1"}})
    ghost.write(name, value);
  ASSERT_TRUE(ghost.start());
  ASSERT_TRUE(waitFor([&] { return (overlay = ghost.overlay()).has_value() && overlay->rect.left() == 300; }))
      << ghost.log();
  const QPoint over = overlay->rect.center();
  std::string under;
  EXPECT_TRUE(waitFor([&] {
    pointer({"mousemove", std::to_string(over.x()), std::to_string(over.y())});
    under = pointer({"getmouselocation", "--shell"}).out;
    return under.find("WINDOW=" + std::to_string(overlay->id) + "\n") == std::string::npos;
  })) << "the overlay takes the pointer in ghost mode: " << under;
  EXPECT_EQ(ghost.terminate(), 0) << ghost.log();
}

// No X server in the session: Qt's Wayland platform, one line on stderr that
// says what does not work and why, and the settings window still opens.
TEST(WaylandWithoutXWayland, SaysOnceWhatCannotWorkAndStillOpensTheSettingsWindow) {
  const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
  if (QDir(plugins).entryList({QStringLiteral("libqwayland*.so")}).isEmpty())
    GTEST_SKIP() << "Qt's Wayland platform is not installed (scripts/bootstrap installs qt6-wayland)";
  std::string whyNot;
  SwaySession::Options options;
  options.xwayland = false;
  auto session = SwaySession::start(&whyNot, options);
  if (!session) GTEST_SKIP() << whyNot;
  WaylandRun run(*session);
  ASSERT_TRUE(run.start());
  std::optional<testsupport::ManagedWindow> settings;
  EXPECT_TRUE(waitFor([&] { return (settings = run.settingsWindow()).has_value(); })) << run.log();
  EXPECT_TRUE(run.running());
  const std::string log = run.log();
  const std::string notice = "running as a native Wayland client";
  const auto first = log.find(notice);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(notice, first + 1), std::string::npos) << "said more than once:\n" << log;
  EXPECT_NE(log.find("DISPLAY is not set"), std::string::npos) << log;
  EXPECT_EQ(run.terminate(), 0) << log;
}

}  // namespace
