/*
 * Runs an Xvfb server on a display number it picks itself and layers optional trayer, openbox and
 * picom children on it, each started with DISPLAY and waited on until an X-side sign shows it is
 * ready. Status checks open a short xcb connection per call. Logs go to a fresh /tmp folder, and
 * the destructor stops the children before the server and then deletes that folder.
 */
#include "XSession.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <xcb/xcb.h>

namespace testsupport {

std::unique_ptr<XSession> XSession::start(std::string* whyNot, int width, int height) {
  auto fail = [&](const std::string& why) {
    if (whyNot) *whyNot = why;
    return std::unique_ptr<XSession>();
  };
  if (!haveProgram("Xvfb")) return fail("Xvfb is not installed (scripts/bootstrap installs it)");

  // -displayfd makes Xvfb pick a free display itself and write its number to
  // the pipe once it accepts connections, so parallel tests never collide.
  int fds[2];
  if (pipe(fds) != 0) return fail("pipe failed");
  std::unique_ptr<XSession> session(new XSession);
  char dirTemplate[] = "/tmp/velmora-x-XXXXXX";
  // If mkdtemp fails the logs land in /tmp itself, which the destructor's prefix check leaves in
  // place.
  session->logDir_ = mkdtemp(dirTemplate) ? dirTemplate : "/tmp";
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // The write end is inherited by Xvfb (it is not close-on-exec); the read
  // end stays ours.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  const bool started = session->server_.start(
      {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
       "+extension", "SHAPE"},
      {}, session->logDir_ + "/xvfb.log");
  // Closing our copy of the write end lets the read below see end of file if Xvfb exits without
  // writing.
  close(fds[1]);
  if (!started) { close(fds[0]); return fail("Xvfb could not be started"); }

  std::string number;
  pollfd pfd{fds[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // Reads the number a byte at a time until a newline, end of file or Xvfb's exit, polling 200 ms
  // at a time so the server is checked between reads; 12 and a newline become :12.
  while (std::chrono::steady_clock::now() < deadline) {
    if (poll(&pfd, 1, 200) > 0) {
      char c;
      const ssize_t n = read(fds[0], &c, 1);
      if (n <= 0 || c == '\n') break;
      number += c;
    }
    if (!session->server_.running()) break;
  }
  close(fds[0]);
  // No digits by the deadline means failure, with the Xvfb log quoted as the reason.
  if (number.empty()) {
    std::ifstream log(session->logDir_ + "/xvfb.log");
    std::stringstream text;
    text << log.rdbuf();
    return fail("Xvfb did not report a display: " + text.str());
  }
  session->display_ = ":" + number;
  return session;
}

XSession::~XSession() {
  // Clients are stopped before the server they use.
  compositor_.stop();
  windowManager_.stop();
  tray_.stop();
  server_.stop();
  // The logs only matter while the session runs (failures quote them).
  if (logDir_.rfind("/tmp/velmora-x-", 0) == 0) std::filesystem::remove_all(logDir_);
}

void XSession::exportToThisProcess() const {
  setenv("DISPLAY", display_.c_str(), 1);
  // QT_QPA_PLATFORM makes Qt use its xcb backend rather than one chosen from the environment.
  setenv("QT_QPA_PLATFORM", "xcb", 1);
}

bool XSession::trayOwned() const { return selectionOwned("_NET_SYSTEM_TRAY_S0"); }

bool XSession::selectionOwned(const char* name) const {
  // Each call opens and closes its own connection, so waitFor can poll it; any connection error
  // counts as not owned.
  xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return false;
  }
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  bool owned = false;
  if (atom) {
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    // XCB_NONE as owner means nobody holds the selection.
    owned = owner && owner->owner != XCB_NONE;
    free(owner);
    free(atom);
  }
  xcb_disconnect(c);
  return owned;
}

bool XSession::startTray(std::string* whyNot) {
  if (!haveProgram("trayer")) {
    if (whyNot) *whyNot = "trayer is not installed (scripts/bootstrap installs it)";
    return false;
  }
  tray_.start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
               "--SetDockType", "true", "--SetPartialStrut", "false", "--expand", "true"},
              environment(), logDir_ + "/trayer.log");
  // The selection being owned, not just the process running, marks trayer ready.
  const bool up = waitFor([&] { return tray_.running() && trayOwned(); }, std::chrono::seconds(10));
  if (!up && whyNot) *whyNot = "trayer did not come up (log in " + logDir_ + "/trayer.log)";
  return up;
}

// Stops trayer with SIGKILL (signal 9) rather than the default SIGTERM.
void XSession::stopTray() { tray_.stop(9); }

bool XSession::setDesktopColor(unsigned rgb) const {
  xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return false;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  // A pixmap that outlives this connection (RetainPermanent), as wallpaper
  // setters leave it.
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  // A 1x1 pixmap suffices: as the root's background it is tiled over the whole screen.
  xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, 1, 1);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  const std::uint32_t foreground = rgb & 0xFFFFFF;  // TrueColor 24-bit: the pixel is the RGB
  xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &foreground);
  const xcb_rectangle_t all{0, 0, 1, 1};
  xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);
  xcb_free_gc(c, gc);
  const char* name = "_XROOTPMAP_ID";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const bool named = atom != nullptr;
  if (atom) {
    // _XROOTPMAP_ID holds the pixmap id as one 32-bit PIXMAP value.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom->atom, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    free(atom);
  }
  xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
  // Width and height 0 extend to the window's edges, so the whole root is repainted with the new
  // background.
  xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
  // Without RetainPermanent the server would free the pixmap when this connection closes, and the
  // background and _XROOTPMAP_ID would name a freed resource.
  xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
  // A round trip, so everything above has been done when this returns.
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
  // True only when _XROOTPMAP_ID was set; the root background is changed either way.
  return named;
}

bool XSession::startWindowManager(std::string* whyNot) {
  if (!haveProgram("openbox")) {
    if (whyNot) *whyNot = "openbox is not installed (scripts/bootstrap installs it)";
    return false;
  }
  // An empty configuration folder: openbox's own defaults, not a user's.
  const std::string configHome = logDir_ + "/openbox-config";
  std::filesystem::create_directories(configHome);
  Environment env = environment();
  env["XDG_CONFIG_HOME"] = configHome;
  // --sm-disable keeps openbox from contacting a session manager.
  windowManager_.start({"openbox", "--sm-disable"}, env, logDir_ + "/openbox.log");
  const bool up = waitFor(
      [&] {
        // Ready once xprop finds the root's _NET_SUPPORTING_WM_CHECK, shown by window id in its
        // output.
        return windowManager_.running() &&
               tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") != std::string::npos;
      },
      std::chrono::seconds(10));
  if (!up && whyNot) *whyNot = "openbox did not come up (log in " + logDir_ + "/openbox.log)";
  return up;
}

bool XSession::startCompositor(std::string* whyNot) {
  if (!haveProgram("picom")) {
    if (whyNot) *whyNot = "picom is not installed (scripts/bootstrap installs it)";
    return false;
  }
  // No configuration file (Debian's enables shadows and fading, which would
  // change the pixels the tests look at); Xvfb has no GL, so xrender.
  compositor_.start({"picom", "--config", "/dev/null", "--backend", "xrender", "--no-fading-openclose"},
                    environment(), logDir_ + "/picom.log");
  // _NET_WM_CM_S0 is screen 0's compositing-manager selection, claimed by picom once it runs.
  const bool up = waitFor([&] { return compositor_.running() && selectionOwned("_NET_WM_CM_S0"); },
                          std::chrono::seconds(10));
  if (!up && whyNot) *whyNot = "picom did not come up (log in " + logDir_ + "/picom.log)";
  return up;
}

CommandResult XSession::tool(const std::vector<std::string>& argv) const {
  // run merges environment() into the test's own environment, so only DISPLAY changes; tools get
  // 10 seconds.
  return run(argv, environment(), std::chrono::seconds(10));
}

bool XSession::screenshot(const std::string& pngPath) const {
  return run({"import", "-window", "root", pngPath}, environment(), std::chrono::seconds(20)).exitCode == 0;
}

}  // namespace testsupport
