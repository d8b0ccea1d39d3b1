// A private headless Wayland session for tests: sway on the headless
// wlroots backend with software rendering, optionally with XWayland, run as
// an unprivileged user when the tests run as root (sway refuses root), in a
// folder of its own that also holds the runtime directory. Clients started
// through it get the session's variables and user; grim takes screenshots
// and swaymsg reads the compositor's window tree. All of it ends with the
// session object.
#pragma once

#include "Process.h"

#include <QJsonObject>
#include <QRect>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

class SwaySession {
 public:
  struct Options {
    bool xwayland = true;
    int width = 1280;
    int height = 800;
  };
  // The desktop colour the output is filled with (0xRRGGBB).
  static constexpr unsigned kDesktopColor = 0x204080;

  // nullptr and a reason when the machine cannot provide the session.
  static std::unique_ptr<SwaySession> start(std::string* whyNot, const Options& options);
  ~SwaySession();

  const std::string& folder() const { return folder_; }
  // The X display XWayland serves ("" without XWayland).
  const std::string& xDisplay() const { return xDisplay_; }
  uid_t uid() const { return uid_; }

  // A fresh folder below folder() owned by the session's user.
  std::string makeUserFolder(const std::string& name) const;
  // Gives path (recursively) to the session's user.
  void giveToUser(const std::string& path) const;

  // The environment of a client of this session (nothing inherited from the
  // test), plus extra.
  Environment clientEnvironment(const Environment& extra = {}) const;
  // argv run as the session's user with exactly env.
  std::vector<std::string> asClient(const std::vector<std::string>& argv, const Environment& env) const;
  // Runs a client tool (swaymsg, grim, xdotool, xprop) to completion.
  CommandResult tool(const std::vector<std::string>& argv) const;

  // The compositor's window tree (swaymsg -t get_tree); empty on failure.
  QJsonObject tree() const;
  // Saves the whole output as PNG; the path is inside folder().
  std::optional<std::string> screenshot(const std::string& name) const;

 private:
  SwaySession() = default;
  std::string folder_;
  std::string runtimeDir_;
  std::string waylandDisplay_;
  std::string swaySocket_;
  std::string xDisplay_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool switchUser_ = false;
  ChildProcess compositor_;
};

// A window the compositor manages, found by its title's beginning.
struct ManagedWindow {
  QRect rect;  // on the output, content without decorations
  std::string name;
  bool floating = false;
};
std::optional<ManagedWindow> findManagedWindow(const QJsonObject& tree, const std::string& titleStart);

}  // namespace testsupport
