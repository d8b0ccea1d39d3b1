// One run of the real program on a shared private X display with trayer:
// its own fresh configuration folder (XDG_CONFIG_HOME), the windows it shows
// found by process id, the stored settings read through the store, and
// clicks and keys sent with xdotool.
#pragma once

#include "Process.h"
#include "XSession.h"

#include <QRect>
#include <QString>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// The X display with trayer, shared by all tests of the program.
testsupport::XSession* session();
// Why there is no session (the tests skip with it).
const std::string& whyNoSession();

struct XWindow {
  unsigned long id = 0;
  QRect rect;  // on the root window
  std::string name;
};

class ConfigHome {
 public:
  // A store seeded with a loopback target and the gateway probe off
  // (OnMachine), or left empty as a new user's is (UntouchedDefaults: only
  // for a test that checks where the design's defaults go).
  enum class Seed { OnMachine, UntouchedDefaults };
  explicit ConfigHome(Seed seed = Seed::OnMachine);
  ~ConfigHome();
  ConfigHome(const ConfigHome&) = delete;
  ConfigHome& operator=(const ConfigHome&) = delete;
  const std::string& path() const { return path_; }
  // The store of this folder, read and written from the test.
  std::string read(const std::string& name) const;
  void write(const std::string& name, const std::string& value) const;
  bool autostartEntryExists() const;

 private:
  std::string path_;
};

class ProgramRun {
 public:
  explicit ProgramRun(const ConfigHome& config) : config_(config) {}
  ~ProgramRun();
  // Runs the program through a command that ends by executing it (for
  // example "ip netns exec NAME"), keeping its process id.
  void runThrough(std::vector<std::string> wrapper) { wrapper_ = std::move(wrapper); }
  // A session bus for the program (by default it has none).
  void useSessionBus(std::string address) { busAddress_ = std::move(address); }
  bool start();
  pid_t pid() const { return process_.pid(); }
  bool running() { return process_.running(); }
  // SIGTERM; the exit code (-1 when it had to be killed).
  int terminate();
  int waitForExit(std::chrono::milliseconds timeout) { return process_.wait(timeout); }
  std::string log() const;

  std::vector<XWindow> visibleWindows() const;
  std::optional<XWindow> settingsWindow() const;
  std::optional<XWindow> overlayWindow() const;
  std::optional<XWindow> trayIcon() const;
  std::optional<XWindow> historyWindow() const;
  // A visible window of ours that none of the four is (a menu, a dialog).
  std::optional<XWindow> otherWindow() const;

  // Polls cond every 50 ms.
  static bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  const ConfigHome& config_;
  std::vector<std::string> wrapper_;
  std::string busAddress_;
  testsupport::ChildProcess process_;
  std::string logPath_;
};

// Whether upper is stacked above lower (both top-level).
bool isAbove(unsigned long upper, unsigned long lower);
// A dialog window (the exit question).
bool isDialog(const XWindow& w);
// xdotool with arguments; true when it succeeded.
bool xdo(const std::vector<std::string>& args);
void clickAt(QPoint at, const std::string& button = "1", int repeat = 1);
// A property of a window as xprop prints it ("" when missing).
std::string xprop(unsigned long id, const std::string& property);
// The colour (0xRRGGBB) of one screen pixel.
std::optional<unsigned> screenPixel(QPoint at);
// How many pixels of an area of the screen are bright (the overlay's text).
std::optional<int> brightPixels(const QRect& area);

}  // namespace e2e
