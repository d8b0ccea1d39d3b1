// A desktop user's session around a real panel: a folder of the user's own
// (home, configuration, runtime folder), a private session bus run as that
// user with a monitor recording every message on it, the panel and the
// program started as that user. When the tests run as root the user is
// nobody: desktops are run by users, not by root, and neither the panel nor
// the program may lean on what root could do. The display is either a
// private X server (with a window manager of the test's) or a headless
// sway; everything ends with the object.
#pragma once

#include "Process.h"

#include <QImage>
#include <QRect>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {
class XSession;
class SwaySession;
}  // namespace testsupport

namespace e2e {

// One message the bus monitor saw.
struct BusMessage {
  std::string kind;  // "method call", "method return", "signal", "error"
  std::string sender, destination, path, interface, member;
  long serial = 0, replySerial = 0;
  std::string body;  // dbus-monitor's print of the arguments
};

class PanelDesktop {
 public:
  static std::unique_ptr<PanelDesktop> onX(const testsupport::XSession& x, std::string* whyNot);
  static std::unique_ptr<PanelDesktop> onSway(const testsupport::SwaySession& sway, std::string* whyNot);
  ~PanelDesktop();
  PanelDesktop(const PanelDesktop&) = delete;
  PanelDesktop& operator=(const PanelDesktop&) = delete;

  // The user's home; XDG_CONFIG_HOME is its .config.
  const std::string& home() const { return home_; }
  // Writes a file below home() (folders made) and gives it to the user.
  void writeHomeFile(const std::string& relative, const std::string& text) const;

  // Starts the panel as the user and waits until a StatusNotifierWatcher is
  // on the bus. False with the panel's log in whyNot.
  bool startPanel(const std::vector<std::string>& argv, std::string* whyNot);
  pid_t panelPid() const { return panel_.pid(); }
  // Ends the panel and starts it again with argv, as a user restarting it.
  bool restartPanel(const std::vector<std::string>& argv, std::string* whyNot);
  std::string panelLog() const;

  // The program as the user, with its own store seeded with the on-machine
  // settings and then settings.
  bool startProgram(const std::map<std::string, std::string>& settings);
  pid_t programPid() const { return program_.pid(); }
  bool programRunning() { return program_.running(); }
  int waitForProgramExit(std::chrono::milliseconds timeout) { return program_.wait(timeout); }
  int terminateProgram();
  std::string programLog() const;

  // Whether the panel's watcher lists an item of the program's.
  bool programItemRegistered() const;
  // Everything the monitor saw so far, in order.
  std::vector<BusMessage> busMessages() const;
  // The calls with this member (any interface, any path), in order.
  std::vector<BusMessage> calls(const std::string& member) const;
  // The calls on the program's exported menu (path /MenuBar, interface
  // com.canonical.dbusmenu) whose member starts with member.
  std::vector<BusMessage> menuCalls(const std::string& member) const;
  // The reply to a call, when one was seen.
  std::optional<BusMessage> replyTo(const BusMessage& call) const;

  // A tool run as the user with the session's environment.
  testsupport::CommandResult tool(const std::vector<std::string>& argv) const;

 private:
  PanelDesktop() = default;
  bool startBus(std::string* whyNot);
  std::vector<std::string> asUser(const std::vector<std::string>& argv) const;

  std::function<std::vector<std::string>(const std::vector<std::string>&, const testsupport::Environment&)> wrap_;
  std::function<void(const std::string&)> giveToUser_;
  testsupport::Environment env_;
  std::string folder_, home_;
  bool ownFolder_ = false;
  testsupport::ChildProcess bus_, monitor_, panel_, program_;
};

// The pixels of area that differ from before by more than a little: where
// something appeared. An empty rectangle when nothing did.
QRect changedArea(const QImage& before, const QImage& after, const QRect& area);

}  // namespace e2e
