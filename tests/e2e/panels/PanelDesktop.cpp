/*
 * Builds a user's desktop session for panel tests. onX or onSway fill in the folder, the
 * environment env_ and two callbacks: wrap_ turns a command into one run as the user with env_,
 * and giveToUser_ hands files to that user. Both then call startBus, which must come first because
 * it adds the bus address to env_. Every later start, tool call and query goes through asUser, so
 * the panel, the program and the tools share one bus and one environment. The monitor's log is
 * read again on every query, so busMessages and the lookups built on it see everything logged up
 * to that moment.
 */
#include "PanelDesktop.h"

#include "OnMachineSettings.h"
#include "SwaySession.h"
#include "XSession.h"

#include "app/store/ModMain.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <signal.h>
#include <unistd.h>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::CommandResult;
using testsupport::Environment;

// The user an X session's programs run as when the tests run as root (the
// one sway's session uses too).
constexpr uid_t kUserId = 65534;
constexpr gid_t kGroupId = 65534;

// A file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// lchown changes links themselves, not their targets. The walk stops when the top path cannot be
// given; errors further down are ignored.
void chownTree(const fs::path& path, uid_t uid, gid_t gid) {
  if (lchown(path.c_str(), uid, gid) != 0) return;
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return;
  for (const auto& entry : fs::recursive_directory_iterator(path, ec))
    [[maybe_unused]] const int ignored = lchown(entry.path().c_str(), uid, gid);
}

// The name is looked for with a leading space so that "serial" does not match inside "
// reply_serial=". In "... serial=7 path=/a ...", "serial" gives "7". The value ends at the next
// space or ';', or at the end of the line; a missing field gives an empty string.
std::string field(const std::string& header, const std::string& name) {
  const auto at = header.find(" " + name + "=");
  if (at == std::string::npos) return {};
  const auto start = at + name.size() + 2;
  auto end = header.find_first_of(" ;", start);
  return header.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

std::unique_ptr<PanelDesktop> PanelDesktop::onX(const testsupport::XSession& x, std::string* whyNot) {
  // setpriv is required here even when the tests do not run as root.
  for (const char* program : {"dbus-daemon", "dbus-monitor", "gdbus", "setpriv"})
    if (!testsupport::haveProgram(program)) {
      if (whyNot) *whyNot = std::string(program) + " is not installed (scripts/bootstrap installs it)";
      return nullptr;
    }
  std::unique_ptr<PanelDesktop> desktop(new PanelDesktop);
  char pattern[] = "/tmp/velmora-panel-XXXXXX";
  if (!mkdtemp(pattern)) {
    if (whyNot) *whyNot = "no temporary folder";
    return nullptr;
  }
  desktop->folder_ = pattern;
  desktop->ownFolder_ = true;
  // As root, every command is switched to the fixed user and group; otherwise commands run as the
  // current user and setpriv is left out.
  const bool switchUser = getuid() == 0;
  const uid_t uid = switchUser ? kUserId : getuid();
  const gid_t gid = switchUser ? kGroupId : getgid();
  desktop->giveToUser_ = [uid, gid](const std::string& path) { chownTree(path, uid, gid); };
  desktop->wrap_ = [switchUser, uid, gid](const std::vector<std::string>& argv, const Environment& env) {
    std::vector<std::string> full = {"env", "-i"};
    for (const auto& [k, v] : env) full.push_back(k + "=" + v);
    if (switchUser)
      full.insert(full.end(), {"setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                               "--clear-groups"});
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
  };
  desktop->home_ = desktop->folder_ + "/home";
  const std::string runtime = desktop->folder_ + "/run";
  fs::create_directories(desktop->home_ + "/.config");
  fs::create_directories(runtime);
  // The runtime folder is owner-only, while the top folder can be passed through by others but not
  // listed by them.
  fs::permissions(runtime, fs::perms::owner_all);
  fs::permissions(desktop->folder_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  desktop->env_ = {{"PATH", "/usr/local/bin:/usr/bin:/bin"},
                   {"HOME", desktop->home_},
                   {"XDG_CONFIG_HOME", desktop->home_ + "/.config"},
                   {"XDG_RUNTIME_DIR", runtime},
                   {"DISPLAY", x.display()}};
  // Called after every folder is made, so the whole tree belongs to the user before the bus,
  // running as that user, puts its socket in it.
  desktop->giveToUser_(desktop->folder_);
  if (!desktop->startBus(whyNot)) return nullptr;
  return desktop;
}

std::unique_ptr<PanelDesktop> PanelDesktop::onSway(const testsupport::SwaySession& sway, std::string* whyNot) {
  for (const char* program : {"dbus-daemon", "dbus-monitor", "gdbus"})
    if (!testsupport::haveProgram(program)) {
      if (whyNot) *whyNot = std::string(program) + " is not installed (scripts/bootstrap installs it)";
      return nullptr;
    }
  std::unique_ptr<PanelDesktop> desktop(new PanelDesktop);
  // Inside the session's folder, which goes with the session.
  desktop->folder_ = sway.makeUserFolder("desktop");
  desktop->home_ = desktop->folder_ + "/home";
  fs::create_directories(desktop->home_ + "/.config");
  // Both callbacks hold a reference to sway, so the session must outlive the desktop.
  desktop->giveToUser_ = [&sway](const std::string& path) { sway.giveToUser(path); };
  desktop->wrap_ = [&sway](const std::vector<std::string>& argv, const Environment& env) {
    return sway.asClient(argv, env);
  };
  desktop->env_ = sway.clientEnvironment({{"HOME", desktop->home_}, {"XDG_CONFIG_HOME", desktop->home_ + "/.config"}});
  desktop->giveToUser_(desktop->folder_);
  if (!desktop->startBus(whyNot)) return nullptr;
  return desktop;
}

// Stops in the reverse of start order, the bus last so that its clients go first. Only a folder
// made by onX is removed; sway's folder goes with its session.
PanelDesktop::~PanelDesktop() {
  program_.stop();
  panel_.stop();
  monitor_.stop();
  bus_.stop();
  std::error_code ignored;
  if (ownFolder_ && folder_.rfind("/tmp/velmora-panel-", 0) == 0) fs::remove_all(folder_, ignored);
}

bool PanelDesktop::startBus(std::string* whyNot) {
  const std::string socket = folder_ + "/bus";
  const std::string address = "unix:path=" + socket;
  // The daemon's environment comes from inside the command built by asUser, so ChildProcess gets
  // none. At this point env_ has no bus address yet, which is why the address is given on the
  // command line.
  if (!bus_.start(asUser({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address}), {},
                  folder_ + "/bus.log") ||
      !testsupport::waitFor([&] { return fs::exists(socket); }, 10s)) {
    if (whyNot) *whyNot = "dbus-daemon did not come up: " + readFile(folder_ + "/bus.log");
    return false;
  }
  // Only commands built after this line carry the bus address, which is why the monitor is started
  // after it.
  env_["DBUS_SESSION_BUS_ADDRESS"] = address;
  // The monitor is there before anything else, so it sees every call; it
  // has joined once it reports its own name.
  const std::string log = folder_ + "/monitor.log";
  if (!monitor_.start(asUser({"dbus-monitor", "--session"}), {}, log) ||
      !testsupport::waitFor([&] { return readFile(log).find("member=NameAcquired") != std::string::npos; }, 10s)) {
    if (whyNot) *whyNot = "dbus-monitor did not join the bus: " + readFile(log);
    return false;
  }
  return true;
}

std::vector<std::string> PanelDesktop::asUser(const std::vector<std::string>& argv) const { return wrap_(argv, env_); }

// All of home is given each time, so newly made parent folders also go to the user.
void PanelDesktop::writeHomeFile(const std::string& relative, const std::string& text) const {
  const fs::path path = fs::path(home_) / relative;
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  giveToUser_(home_);
}

bool PanelDesktop::startPanel(const std::vector<std::string>& argv, std::string* whyNot) {
  if (!panel_.start(asUser(argv), {}, folder_ + "/panel.log")) {
    if (whyNot) *whyNot = argv.front() + " could not be started";
    return false;
  }
  const bool up = testsupport::waitFor(
      [&] {
        // A panel that has exited keeps this false until the 30 s run out.
        if (!panel_.running()) return false;
        const CommandResult owner = tool({"gdbus", "call", "--session", "-d", "org.freedesktop.DBus", "-o", "/", "-m",
                                          "org.freedesktop.DBus.NameHasOwner", "org.kde.StatusNotifierWatcher"});
        return owner.out.find("true") != std::string::npos;
      },
      30s);
  if (!up && whyNot) *whyNot = argv.front() + " offered no StatusNotifierWatcher: " + panelLog();
  return up;
}

bool PanelDesktop::restartPanel(const std::vector<std::string>& argv, std::string* whyNot) {
  // The watcher's name has to be gone first; otherwise the old panel's name could satisfy
  // startPanel's check.
  panel_.stop();
  const bool gone = testsupport::waitFor(
      [&] {
        return tool({"gdbus", "call", "--session", "-d", "org.freedesktop.DBus", "-o", "/", "-m",
                     "org.freedesktop.DBus.NameHasOwner", "org.kde.StatusNotifierWatcher"})
                   .out.find("false") != std::string::npos;
      },
      10s);
  if (!gone) {
    if (whyNot) *whyNot = "the watcher outlived the panel";
    return false;
  }
  return startPanel(argv, whyNot);
}

std::string PanelDesktop::panelLog() const { return readFile(folder_ + "/panel.log"); }

bool PanelDesktop::startProgram(const std::map<std::string, std::string>& settings) {
  // The build folder may not be readable by the user.
  const std::string program = folder_ + "/velmora";
  std::error_code ec;
  fs::copy_file(VELMORA_PROGRAM, program, fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  const std::string configHome = home_ + "/.config";
  // Sets this test process's own XDG_CONFIG_HOME so that WriteSetting below writes into the user's
  // store. The given settings come after the seeded ones and override any with the same name.
  setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
  testsupport::seedOnMachineSettings(
      [](const char* name, const char* value) { app::ModMain::WriteSetting("Velmora", name, value); });
  for (const auto& [name, value] : settings) app::ModMain::WriteSetting("Velmora", name, value);
  // Given after writing, so the store files written by this process belong to the user.
  giveToUser_(folder_);
  return program_.start(asUser({program}), {}, folder_ + "/velmora.log");
}

int PanelDesktop::terminateProgram() {
  // -1 when the program was never started; otherwise the result of wait after SIGTERM, within 10
  // s.
  if (program_.pid() <= 0) return -1;
  kill(program_.pid(), SIGTERM);
  return program_.wait(10s);
}

std::string PanelDesktop::programLog() const { return readFile(folder_ + "/velmora.log"); }

CommandResult PanelDesktop::tool(const std::vector<std::string>& argv) const {
  return testsupport::run(asUser(argv), {}, 20s);
}

bool PanelDesktop::programItemRegistered() const {
  const CommandResult items =
      tool({"gdbus", "call", "--session", "-d", "org.kde.StatusNotifierWatcher", "-o", "/StatusNotifierWatcher", "-m",
            "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"});
  // Each entry is "service/path" (or a bare service); the service is the
  // program's when its connection belongs to the program's process.
  static const std::regex entry("'([^'/]+)[^']*'");
  for (auto it = std::sregex_iterator(items.out.begin(), items.out.end(), entry); it != std::sregex_iterator(); ++it) {
    const CommandResult owner = tool({"gdbus", "call", "--session", "-d", "org.freedesktop.DBus", "-o", "/", "-m",
                                      "org.freedesktop.DBus.GetConnectionUnixProcessID", (*it)[1].str()});
    // The trailing comma keeps pid 123 from matching a reply of "uint32 1234,".
    if (owner.out.find("uint32 " + std::to_string(program_.pid()) + ",") != std::string::npos) return true;
  }
  return false;
}

std::vector<BusMessage> PanelDesktop::busMessages() const {
  std::vector<BusMessage> messages;
  std::istringstream lines(readFile(folder_ + "/monitor.log"));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    // Indented lines are arguments of the message above them; any that come before the first
    // message are dropped.
    if (line[0] == ' ') {
      if (!messages.empty()) messages.back().body += line + "\n";
      continue;
    }
    BusMessage message;
    for (const char* kind : {"method call", "method return", "signal", "error"})
      if (line.rfind(std::string(kind) + " ", 0) == 0) message.kind = kind;
    // Unindented lines that start with none of the four kinds are skipped.
    if (message.kind.empty()) continue;
    message.sender = field(line, "sender");
    const auto arrow = line.find("-> destination=");
    if (arrow != std::string::npos) {
      // 15 is the length of "-> destination=".
      const auto start = arrow + 15;
      message.destination = line.substr(start, line.find(' ', start) - start);
    }
    message.path = field(line, "path");
    message.interface = field(line, "interface");
    message.member = field(line, "member");
    // A missing serial parses as 0.
    message.serial = std::atol(field(line, "serial").c_str());
    message.replySerial = std::atol(field(line, "reply_serial").c_str());
    messages.push_back(message);
  }
  return messages;
}

std::vector<BusMessage> PanelDesktop::calls(const std::string& member) const {
  std::vector<BusMessage> found;
  for (const BusMessage& m : busMessages())
    if (m.kind == "method call" && m.member == member) found.push_back(m);
  return found;
}

std::vector<BusMessage> PanelDesktop::menuCalls(const std::string& member) const {
  std::vector<BusMessage> calls;
  for (const BusMessage& m : busMessages())
    if (m.kind == "method call" && m.path == "/MenuBar" && m.interface == "com.canonical.dbusmenu" &&
        m.member.rfind(member, 0) == 0)
      calls.push_back(m);
  return calls;
}

std::optional<BusMessage> PanelDesktop::replyTo(const BusMessage& call) const {
  for (const BusMessage& m : busMessages())
    if ((m.kind == "method return" || m.kind == "error") && m.replySerial == call.serial &&
        m.destination == call.sender)
      return m;
  return std::nullopt;
}

QRect changedArea(const QImage& before, const QImage& after, const QRect& area) {
  QRect changed;
  const QRect inside = area & before.rect() & after.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QRgb a = before.pixel(x, y), b = after.pixel(x, y);
      // Alpha is ignored. A pixel going from (10,10,10) to (30,30,30) differs by 60 and counts;
      // one going to (20,20,20) differs by 30 and does not. The union makes the result the
      // bounding box of every pixel that counts.
      if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 48)
        changed |= QRect(x, y, 1, 1);
    }
  return changed;
}

}  // namespace e2e
