// A private X display for tests that need a real window system: an Xvfb on a
// free display number, optionally with the trayer tray host, all stopped when
// the session object goes away. Tests that cannot get one skip with the
// reason (XSession::start says why).
#pragma once

#include "Process.h"

#include <memory>
#include <string>

namespace testsupport {

class XSession {
 public:
  // Starts Xvfb (1280x1024x24); nullptr and a reason when it cannot.
  static std::unique_ptr<XSession> start(std::string* whyNot, int width = 1280, int height = 1024);
  ~XSession();

  const std::string& display() const { return display_; }  // e.g. ":12"
  // DISPLAY for child processes.
  Environment environment() const { return {{"DISPLAY", display_}}; }
  // Points this process at the display (before a QApplication is created).
  void exportToThisProcess() const;

  // Starts trayer at the top right and waits until it owns the system tray
  // selection. False (with the log in whyNot) when it did not come up.
  bool startTray(std::string* whyNot = nullptr);
  void stopTray();
  bool trayOwned() const;  // someone owns _NET_SYSTEM_TRAY_S0
  bool selectionOwned(const char* selection) const;

  // Starts the openbox window manager and waits until it manages the
  // screen (_NET_SUPPORTING_WM_CHECK). False with the reason when it cannot.
  bool startWindowManager(std::string* whyNot = nullptr);
  // Starts the picom compositor (xrender backend, no shadows or fading) and
  // waits until it owns _NET_WM_CM_S0. False with the reason when it cannot.
  bool startCompositor(std::string* whyNot = nullptr);

  // Fills the desktop with one colour (0xRRGGBB): the root window's
  // background and the wallpaper pixmap compositors paint (_XROOTPMAP_ID).
  bool setDesktopColor(unsigned rgb) const;

  // Runs an X client tool (xdotool, xwininfo, xprop) against this display.
  CommandResult tool(const std::vector<std::string>& argv) const;

  // Saves a screenshot of the root window as PNG (ImageMagick's import).
  bool screenshot(const std::string& pngPath) const;

 private:
  XSession() = default;
  ChildProcess server_;
  ChildProcess tray_;
  ChildProcess windowManager_;
  ChildProcess compositor_;
  std::string display_;
  std::string logDir_;
};

}  // namespace testsupport
