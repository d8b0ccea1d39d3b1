/*
 * Runs sway on the headless wlroots backend from a fresh /tmp folder, as user nobody when the
 * tests run as root. start checks the programs, writes the config, chowns the folder, launches
 * sway through asClient and waits for its IPC socket and Wayland display, then optionally learns
 * XWayland's DISPLAY. tool runs clients through asClient with clientEnvironment, so they see only
 * the session's variables and user; collectWindows searches the JSON tree that tree() returns.
 */
#include "SwaySession.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// The user sway runs as when the tests run as root: nobody, which owns
// nothing else the session could disturb.
constexpr uid_t kSessionUid = 65534;
constexpr gid_t kSessionGid = 65534;

// An unreadable or missing file yields an empty string, which the XWayland loop below relies on
// while the file is not yet written.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The mask keeps at most six hex digits, which fits text with '#' and the terminator; 0x204080
// gives #204080.
std::string hexColor(unsigned rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFF);
  return text;
}

// lchown changes links themselves, not their targets; if the top path cannot be changed nothing
// below is tried, while failures further down are ignored.
void chownTree(const fs::path& path, uid_t uid, gid_t gid) {
  if (lchown(path.c_str(), uid, gid) != 0) return;
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return;
  for (const auto& entry : fs::recursive_directory_iterator(path, ec))
    [[maybe_unused]] const int ignored = lchown(entry.path().c_str(), uid, gid);
}

// Depth-first, keeping the first match: a node is a window when it has a pid and is not a
// workspace, and its name must start with titleStart. Anything under floating_nodes is marked
// floating, and the flag passes down.
void collectWindows(const QJsonObject& node, bool floating, const std::string& titleStart,
                    std::optional<ManagedWindow>& found) {
  if (found) return;
  const std::string name = node.value(QStringLiteral("name")).toString().toStdString();
  const bool isWindow = node.contains(QStringLiteral("pid")) && node.value(QStringLiteral("type")) != QStringLiteral("workspace");
  if (isWindow && name.rfind(titleStart, 0) == 0) {
    const QJsonObject r = node.value(QStringLiteral("rect")).toObject();
    ManagedWindow w;
    w.rect = QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                   r.value(QStringLiteral("width")).toInt(), r.value(QStringLiteral("height")).toInt());
    w.name = name;
    w.floating = floating;
    found = w;
    return;
  }
  for (const QJsonValue child : node.value(QStringLiteral("nodes")).toArray())
    collectWindows(child.toObject(), floating, titleStart, found);
  for (const QJsonValue child : node.value(QStringLiteral("floating_nodes")).toArray())
    collectWindows(child.toObject(), true, titleStart, found);
}

}  // namespace

std::unique_ptr<SwaySession> SwaySession::start(std::string* whyNot, const Options& options) {
  auto fail = [&](const std::string& why) {
    if (whyNot) *whyNot = why;
    return std::unique_ptr<SwaySession>();
  };
  for (const char* program : {"sway", "swaymsg", "grim"})
    if (!haveProgram(program)) return fail(std::string(program) + " is not installed (scripts/bootstrap installs it)");
  if (options.xwayland && !haveProgram("Xwayland")) return fail("Xwayland is not installed (scripts/bootstrap installs xwayland)");
  if (options.xwayland && !haveProgram("xdotool")) return fail("xdotool is not installed (scripts/bootstrap installs it)");

  std::unique_ptr<SwaySession> session(new SwaySession);
  // Running as root decides the switch; sway is then started through setpriv as the unprivileged
  // ids above.
  session->switchUser_ = getuid() == 0;
  if (session->switchUser_ && !haveProgram("setpriv")) return fail("setpriv is missing: sway cannot run as root");
  session->uid_ = session->switchUser_ ? kSessionUid : getuid();
  session->gid_ = session->switchUser_ ? kSessionGid : getgid();

  char pattern[] = "/tmp/velmora-sway-XXXXXX";
  if (!mkdtemp(pattern)) return fail("no temporary folder");
  session->folder_ = pattern;
  session->runtimeDir_ = session->folder_ + "/run";
  // The runtime directory gets mode 0700, replacing what the umask gave; sway creates its sockets
  // there.
  fs::create_directory(session->runtimeDir_);
  fs::permissions(session->runtimeDir_, fs::perms::owner_all);
  const std::string config = session->folder_ + "/sway.config";
  {
    std::ofstream out(config);
    // With default options this writes output HEADLESS-1 resolution 1280x800 position 0,0 bg
    // #204080 solid_color.
    out << "output HEADLESS-1 resolution " << options.width << "x" << options.height << " position 0,0 bg "
        << hexColor(kDesktopColor) << " solid_color\n"
        << "xwayland " << (options.xwayland ? "enable" : "disable") << "\n"
        << "focus_follows_mouse no\n";
  }
  // Done before sway starts, so the session user can read the config and write in the runtime
  // directory.
  chownTree(session->folder_, session->uid_, session->gid_);

  // asClient wraps sway in env -i, so these six variables are all sway sees; the environment spawn
  // merges in only reaches env.
  const Environment compositorEnv = {{"PATH", "/usr/local/bin:/usr/bin:/bin"},
                                     {"HOME", session->folder_},
                                     {"XDG_RUNTIME_DIR", session->runtimeDir_},
                                     {"WLR_BACKENDS", "headless"},
                                     {"WLR_LIBINPUT_NO_DEVICES", "1"},
                                     {"WLR_RENDERER", "pixman"}};
  if (!session->compositor_.start(session->asClient({"sway", "-c", config}, compositorEnv),
                                  {}, session->folder_ + "/sway.log"))
    return fail("sway could not be started");

  // The compositor is ready once its IPC socket answers.
  const bool up = waitFor(
      [&] {
        if (!session->compositor_.running()) return false;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(session->runtimeDir_, ec)) {
          const std::string name = entry.path().filename().string();
          // Each round rescans the directory, keeping the sway-ipc. socket and the wayland- entry
          // that is not a .lock file for clientEnvironment.
          if (name.rfind("sway-ipc.", 0) == 0) session->swaySocket_ = entry.path().string();
          if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos) session->waylandDisplay_ = name;
        }
        return !session->swaySocket_.empty() && !session->waylandDisplay_.empty() &&
               session->tool({"swaymsg", "-t", "get_version"}).exitCode == 0;
      },
      std::chrono::seconds(15));
  // Returning destroys session, which stops sway and deletes the folder, so the log is read into
  // the reason first.
  if (!up) return fail("sway did not come up: " + readFile(session->folder_ + "/sway.log"));

  if (options.xwayland) {
    // XWayland's display number is sway's to choose; its own children see it.
    const std::string envFile = session->folder_ + "/session.env";
    // A process sway starts inherits the environment sway gives its children, so dumping it
    // reveals the DISPLAY XWayland was assigned.
    session->tool({"swaymsg", "exec", "env > " + envFile});
    std::string display;
    waitFor(
        [&] {
          std::istringstream lines(readFile(envFile));
          for (std::string line; std::getline(lines, line);)
            if (line.rfind("DISPLAY=", 0) == 0) display = line.substr(8);
          return !display.empty();
        },
        std::chrono::seconds(10));
    if (display.empty()) return fail("sway offers no XWayland display: " + readFile(session->folder_ + "/sway.log"));
    session->xDisplay_ = display;
  }
  return session;
}

SwaySession::~SwaySession() {
  compositor_.stop();
  std::error_code ignored;
  // The prefix check keeps remove_all away from an empty folder_, left when mkdtemp failed.
  if (folder_.rfind("/tmp/velmora-sway-", 0) == 0) fs::remove_all(folder_, ignored);
}

std::string SwaySession::makeUserFolder(const std::string& name) const {
  const std::string path = folder_ + "/" + name;
  fs::create_directories(path);
  giveToUser(path);
  return path;
}

void SwaySession::giveToUser(const std::string& path) const { chownTree(path, uid_, gid_); }

Environment SwaySession::clientEnvironment(const Environment& extra) const {
  Environment env = {{"PATH", "/usr/local/bin:/usr/bin:/bin"},
                     {"HOME", folder_},
                     {"XDG_RUNTIME_DIR", runtimeDir_},
                     {"WAYLAND_DISPLAY", waylandDisplay_},
                     {"SWAYSOCK", swaySocket_},
                     // What a login manager sets for a Wayland session.
                     {"XDG_SESSION_TYPE", "wayland"}};
  // DISPLAY is added only with XWayland; extra overrides any of these defaults.
  if (!xDisplay_.empty()) env["DISPLAY"] = xDisplay_;
  for (const auto& [k, v] : extra) env[k] = v;
  return env;
}

// As root the result reads env -i A=1 … setpriv --reuid=65534 --regid=65534 --clear-groups argv…,
// so the variables are set before setpriv changes user and carry through to argv.
std::vector<std::string> SwaySession::asClient(const std::vector<std::string>& argv, const Environment& env) const {
  std::vector<std::string> full = {"env", "-i"};
  for (const auto& [k, v] : env) full.push_back(k + "=" + v);
  if (switchUser_) {
    full.insert(full.end(), {"setpriv", "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_),
                             "--clear-groups"});
  }
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

CommandResult SwaySession::tool(const std::vector<std::string>& argv) const {
  return run(asClient(argv, clientEnvironment()), {}, std::chrono::seconds(20));
}

QJsonObject SwaySession::tree() const {
  const CommandResult result = tool({"swaymsg", "-r", "-t", "get_tree"});
  if (result.exitCode != 0) return {};
  return QJsonDocument::fromJson(QByteArray::fromStdString(result.out)).object();
}

std::optional<std::string> SwaySession::screenshot(const std::string& name) const {
  const std::string path = folder_ + "/" + name;
  // grim runs as the session user, so the PNG goes into folder_, which chownTree gave that user.
  if (tool({"grim", path}).exitCode != 0) return std::nullopt;
  return path;
}

std::optional<ManagedWindow> findManagedWindow(const QJsonObject& tree, const std::string& titleStart) {
  std::optional<ManagedWindow> found;
  collectWindows(tree, false, titleStart, found);
  return found;
}

}  // namespace testsupport
