/*
 * Drives the real program as a child process on one X display shared by the whole test binary, and
 * reads back what it shows through xdotool, xprop, xwininfo and ImageMagick. A global gtest
 * environment starts the display and tray once and makes a private runtime folder, and session()
 * hands that display to every helper. ConfigHome owns a temporary settings folder that the test
 * reads and writes and that ProgramRun gives the child as XDG_CONFIG_HOME. ProgramRun builds the
 * child's environment, starts it, and finds its windows by process id. Each window finder filters
 * the same visible-window list.
 */
#include "ProgramRun.h"

#include "OnMachineSettings.h"
#include "app/store/ModMain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace e2e {
namespace {

struct SharedDisplay : ::testing::Environment {
  void SetUp() override {
    display = testsupport::XSession::start(&whyNot);
    // When the tray cannot start, the display is dropped too, so session() returns null and whyNot
    // holds the reason the tests skip with.
    if (display && !display->startTray(&whyNot)) display.reset();
    // The programs' one-instance socket, keyed by display, goes to a folder
    // of this test process unless the test names one: another suite running
    // at the same time in its own network namespace can be given the same
    // display number, and its program would take ours for a second start.
    char pattern[] = "/tmp/velmora-e2e-runtime-XXXXXX";
    // If mkdtemp fails, runtimeDir stays empty and start() leaves XDG_RUNTIME_DIR unset.
    if (const char* made = mkdtemp(pattern)) runtimeDir = made;
  }
  void TearDown() override {
    display.reset();
    std::error_code ignored;
    if (!runtimeDir.empty()) std::filesystem::remove_all(runtimeDir, ignored);
  }
  std::unique_ptr<testsupport::XSession> display;
  std::string whyNot;
  std::string runtimeDir;
};

// Registered during static initialisation; gtest takes the object and calls SetUp before the first
// test, so session() is valid inside tests only.
SharedDisplay* shared = static_cast<SharedDisplay*>(::testing::AddGlobalTestEnvironment(new SharedDisplay));

// The --shell output is KEY=VALUE lines; "X=10", "Y=20", "WIDTH=122", "HEIGHT=48" gives QRect(10,
// 20, 122, 48). A missing key reads as 0 through map::operator[].
std::optional<XWindow> describe(unsigned long id) {
  const auto geometry = session()->tool({"xdotool", "getwindowgeometry", "--shell", std::to_string(id)});
  if (geometry.exitCode != 0) return std::nullopt;
  std::map<std::string, int> values;
  std::istringstream lines(geometry.out);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
  }
  XWindow window;
  window.id = id;
  window.rect = QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
  const auto name = session()->tool({"xdotool", "getwindowname", std::to_string(id)});
  // Only the first line of the title is kept, without its newline.
  window.name = name.out.substr(0, name.out.find('\n'));
  return window;
}

// Size alone decides: any window of ours no larger than 32 by 32 counts as an icon.
bool isTrayIcon(const XWindow& w) { return w.rect.width() <= 32 && w.rect.height() <= 32; }

}  // namespace

// Substring test on xprop's text, which is empty when the property is missing, so a window without
// a type is not a dialog.
bool isDialog(const XWindow& w) { return xprop(w.id, "_NET_WM_WINDOW_TYPE").find("DIALOG") != std::string::npos; }

testsupport::XSession* session() { return shared->display.get(); }
const std::string& whyNoSession() { return shared->whyNot; }

ConfigHome::ConfigHome(Seed seed) {
  char pattern[] = "/tmp/velmora-e2e-XXXXXX";
  if (const char* made = mkdtemp(pattern)) path_ = made;
  if (seed == Seed::OnMachine && !path_.empty())
    testsupport::seedOnMachineSettings([this](const char* name, const char* value) { write(name, value); });
}

ConfigHome::~ConfigHome() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string ConfigHome::read(const std::string& name) const {
  // Points this test process's XDG_CONFIG_HOME at the folder before each store call and leaves it
  // set, so calls on two ConfigHome objects can alternate.
  setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
  return app::ModMain::ReadSetting("Velmora", name);
}

void ConfigHome::write(const std::string& name, const std::string& value) const {
  setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
  app::ModMain::WriteSetting("Velmora", name, value);
}

bool ConfigHome::autostartEntryExists() const {
  return std::filesystem::exists(std::filesystem::path(path_) / "autostart" / "velmora.desktop");
}

ProgramRun::~ProgramRun() {
  // Signal 15 is SIGTERM, so a run the test left open still gets a chance to exit normally.
  if (process_.pid() > 0) process_.stop(15);
}

bool ProgramRun::start() {
  // The log sits in the config folder and goes away with it; config_ is a reference, so the
  // ConfigHome must outlive this run.
  logPath_ = config_.path() + "/velmora.log";
  testsupport::Environment env = session()->environment();
  env["XDG_CONFIG_HOME"] = config_.path();
  // The history store goes beside the settings, never into the real home.
  env["XDG_DATA_HOME"] = config_.path() + "/data";
  // No session bus: the tray icon docks through XEmbed into trayer.
  env["DBUS_SESSION_BUS_ADDRESS"] = busAddress_.empty() ? "unix:path=/nonexistent/velmora-e2e-no-bus" : busAddress_;
  // The tests themselves may run offscreen; the program needs the display.
  env["QT_QPA_PLATFORM"] = "xcb";
  // A runtime folder the test process already has is left as it is.
  if (!std::getenv("XDG_RUNTIME_DIR") && !shared->runtimeDir.empty()) env["XDG_RUNTIME_DIR"] = shared->runtimeDir;
  // The wrapper's words come first and the program path last, so the wrapper ends by executing the
  // program.
  std::vector<std::string> argv = wrapper_;
  argv.push_back(VELMORA_PROGRAM);
  return process_.start(argv, env, logPath_);
}

int ProgramRun::terminate() {
  // -1 when the program was never started.
  if (process_.pid() <= 0) return -1;
  kill(process_.pid(), SIGTERM);
  return process_.wait(std::chrono::seconds(10));
}

std::string ProgramRun::log() const {
  std::ifstream in(logPath_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<XWindow> ProgramRun::visibleWindows() const {
  std::vector<XWindow> windows;
  if (process_.pid() <= 0) return windows;
  // Prints one decimal window id per line; describe drops windows that vanished in between.
  const auto found = session()->tool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(process_.pid())});
  std::istringstream ids(found.out);
  for (unsigned long id; ids >> id;) {
    if (auto window = describe(id)) windows.push_back(*window);
  }
  return windows;
}

std::optional<XWindow> ProgramRun::settingsWindow() const {
  for (const XWindow& w : visibleWindows())
    if (w.name.rfind("Settings - Velmora", 0) == 0) return w;
  return std::nullopt;
}

std::optional<XWindow> ProgramRun::historyWindow() const {
  for (const XWindow& w : visibleWindows())
    if (w.name.rfind("History - Velmora", 0) == 0) return w;
  return std::nullopt;
}

std::optional<XWindow> ProgramRun::trayIcon() const {
  for (const XWindow& w : visibleWindows())
    if (isTrayIcon(w) && w.rect.left() > 0) return w;
  return std::nullopt;
}

std::optional<XWindow> ProgramRun::overlayWindow() const {
  // The overlay is the only borderless window of ours without a title that
  // is larger than an icon and not a pop-up (pop-ups have titles or come
  // and go with the tests that open them).
  for (const XWindow& w : visibleWindows()) {
    if (isTrayIcon(w) || w.name.rfind("Settings - Velmora", 0) == 0) continue;
    if (w.name.rfind("History - Velmora", 0) == 0) continue;
    if (xprop(w.id, "_NET_WM_WINDOW_TYPE").find("POPUP_MENU") != std::string::npos) continue;
    if (isDialog(w)) continue;  // the exit question
    return w;
  }
  return std::nullopt;
}

std::optional<XWindow> ProgramRun::otherWindow() const {
  // Unlike the overlay search, pop-up menus and dialogs are kept here, so a menu or the exit
  // question is what remains.
  const auto overlay = overlayWindow();
  for (const XWindow& w : visibleWindows()) {
    if (isTrayIcon(w) || w.name.rfind("Settings - Velmora", 0) == 0) continue;
    if (w.name.rfind("History - Velmora", 0) == 0) continue;
    if (overlay && overlay->id == w.id) continue;
    return w;
  }
  return std::nullopt;
}

bool ProgramRun::waitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  return testsupport::waitFor(cond, timeout);
}

bool isAbove(unsigned long upper, unsigned long lower) {
  // xwininfo lists the root's children top first.
  const auto tree = session()->tool({"xwininfo", "-root", "-children"});
  // Searches for "0x" plus the hex id and a trailing space, so id 0x1a does not match inside
  // 0x1a2.
  auto at = [&](unsigned long id) {
    std::ostringstream hex;
    hex << "0x" << std::hex << id << ' ';
    return tree.out.find(hex.str());
  };
  const auto u = at(upper), l = at(lower);
  // The earlier offset is higher in the stack; false when either window is not a root child.
  return u != std::string::npos && l != std::string::npos && u < l;
}

bool xdo(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return session()->tool(argv).exitCode == 0;
}

void clickAt(QPoint at, const std::string& button, int repeat) {
  xdo({"mousemove", std::to_string(at.x()), std::to_string(at.y())});
  // Gives the pointer move time to land before the button goes down.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  if (repeat > 1) {
    // Clicks 80 ms apart, close enough to count as one double-click.
    xdo({"click", "--repeat", std::to_string(repeat), "--delay", "80", button});
  } else {
    xdo({"click", button});
  }
}

std::string xprop(unsigned long id, const std::string& property) {
  const auto result = session()->tool({"xprop", "-id", std::to_string(id), property});
  // xprop reports a missing property on its output with a zero exit, so that text is turned into
  // "".
  if (result.exitCode != 0 || result.out.find("not found") != std::string::npos ||
      result.out.find("no such atom") != std::string::npos)
    return {};
  return result.out;
}

namespace {

// Runs ImageMagick over a fresh screenshot cropped to area; its output.
std::optional<std::string> inspectScreen(const QRect& area, const std::vector<std::string>& operations) {
  char pattern[] = "/tmp/velmora-e2e-shot-XXXXXX";
  // mkstemp only reserves a unique name; the screenshot goes to that name plus ".png", and both
  // files are removed at the end.
  const int fd = mkstemp(pattern);
  if (fd < 0) return std::nullopt;
  close(fd);
  const std::string png = std::string(pattern) + ".png";
  std::optional<std::string> out;
  if (session()->screenshot(png)) {
    // The crop geometry is WxH+X+Y: QRect(10, 20, 1, 1) gives "1x1+10+20".
    std::vector<std::string> argv = {"convert-im6.q16", png, "-crop",
                                     std::to_string(area.width()) + "x" + std::to_string(area.height()) + "+" +
                                         std::to_string(area.x()) + "+" + std::to_string(area.y())};
    argv.insert(argv.end(), operations.begin(), operations.end());
    const auto result = testsupport::run(argv);
    if (result.exitCode == 0) out = result.out;
  }
  std::remove(pattern);
  std::remove(png.c_str());
  return out;
}

}  // namespace

std::optional<unsigned> screenPixel(QPoint at) {
  const auto text = inspectScreen(QRect(at, QSize(1, 1)), {"-depth", "8", "txt:-"});
  if (!text) return std::nullopt;
  // The txt format starts with a header line, so the search for '#' starts after the first
  // newline; at depth 8 the next six hex digits are RRGGBB.
  const auto hash = text->find('#', text->find('\n'));
  if (hash == std::string::npos) return std::nullopt;
  return static_cast<unsigned>(std::stoul(text->substr(hash + 1, 6), nullptr, 16));
}

std::optional<int> brightPixels(const QRect& area) {
  // Grey pixels at or above 70% become white (1) and the rest black (0), so mean*w*h counts the
  // white ones: a 122x48 area with mean 0.05 gives round(292.8) = 293.
  const auto text = inspectScreen(area, {"-colorspace", "Gray", "-threshold", "70%", "-format", "%[fx:round(mean*w*h)]", "info:"});
  if (!text) return std::nullopt;
  return std::atoi(text->c_str());
}

}  // namespace e2e
