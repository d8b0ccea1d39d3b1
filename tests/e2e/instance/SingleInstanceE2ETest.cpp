// One Velmora per user and display, with the real program on the shared
// display with trayer: a second start shows the running instance's settings
// window and ends with 0, without an overlay or tray icon of its own; after
// the running instance is killed (its socket left behind), the next start
// runs normally and takes the requests from then on.
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;
using e2e::ConfigHome;
using e2e::ProgramRun;

#define REQUIRE_DISPLAY() \
  if (!e2e::session()) GTEST_SKIP() << e2e::whyNoSession()

// A runtime folder of the test's own, so that instances of other test runs
// on this machine never meet ours; the programs inherit it.
class RuntimeFolder {
 public:
  RuntimeFolder() {
    char pattern[] = "/tmp/velmora-e2e-runtime-XXXXXX";
    path_ = mkdtemp(pattern);
    chmod(path_.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  }
  ~RuntimeFolder() {
    unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string socket() const {
    std::string display = e2e::session()->display();
    for (char& c : display)
      if (c == ':') c = '_';
    return path_ + "/velmora/instance-" + display + ".socket";
  }

 private:
  std::string path_;
};

// A start of the program that is expected to end by itself.
testsupport::CommandResult startAgain(const ConfigHome& config) {
  testsupport::Environment env = e2e::session()->environment();
  env["XDG_CONFIG_HOME"] = config.path();
  env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/velmora-e2e-no-bus";
  env["QT_QPA_PLATFORM"] = "xcb";
  return testsupport::run({VELMORA_PROGRAM}, env, 30s);
}

// Every visible window of the program, whichever process shows it.
int visibleProgramWindows(const std::string& title) {
  const auto found = e2e::session()->tool({"xdotool", "search", "--onlyvisible", "--name", title});
  int count = 0;
  std::istringstream ids(found.out);
  for (std::string id; ids >> id;) ++count;
  return count;
}

void laterRun(ConfigHome& config) {
  config.write("Not First Run", "True");
  config.write("IP", "127.0.0.1");
}

TEST(SingleInstance, ASecondStartShowsTheRunningSettingsWindowAndEndsWithZero) {
  REQUIRE_DISPLAY();
  RuntimeFolder runtime;
  ConfigHome config;
  laterRun(config);
  ProgramRun first(config);
  ASSERT_TRUE(first.start());
  ASSERT_TRUE(ProgramRun::waitFor([&] { return first.overlayWindow().has_value(); })) << first.log();
  ASSERT_TRUE(ProgramRun::waitFor([&] { return first.trayIcon().has_value(); })) << first.log();
  ASSERT_FALSE(first.settingsWindow().has_value());
  const int settingsWindowsBefore = visibleProgramWindows("^Settings - Velmora");

  const auto second = startAgain(config);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_FALSE(second.timedOut);
  EXPECT_TRUE(ProgramRun::waitFor([&] { return first.settingsWindow().has_value(); })) << first.log();
  EXPECT_TRUE(first.running());
  // Only the first one's windows: one settings window more, nothing else new.
  EXPECT_EQ(visibleProgramWindows("^Settings - Velmora"), settingsWindowsBefore + 1);

  // Asked again while the window is open: still one window, still 0.
  const auto third = startAgain(config);
  EXPECT_EQ(third.exitCode, 0) << third.err;
  EXPECT_EQ(visibleProgramWindows("^Settings - Velmora"), settingsWindowsBefore + 1);
  EXPECT_EQ(first.terminate(), 0) << first.log();
}

TEST(SingleInstance, AfterTheRunningOneIsKilledTheNextStartRunsAndAnswers) {
  REQUIRE_DISPLAY();
  RuntimeFolder runtime;
  ConfigHome config;
  laterRun(config);
  {
    ProgramRun killed(config);
    ASSERT_TRUE(killed.start());
    ASSERT_TRUE(ProgramRun::waitFor([&] { return killed.overlayWindow().has_value(); })) << killed.log();
    ASSERT_TRUE(ProgramRun::waitFor([&] { return std::filesystem::exists(runtime.socket()); }));
    // Killed outright: nothing of it removes its socket.
    const auto overlay = killed.overlayWindow();
    ASSERT_TRUE(overlay);
    const auto pid = e2e::session()->tool({"xdotool", "getwindowpid", std::to_string(overlay->id)});
    ASSERT_EQ(pid.exitCode, 0);
    ASSERT_EQ(kill(std::stoi(pid.out), SIGKILL), 0);
    ASSERT_EQ(killed.waitForExit(10s), 128 + SIGKILL);
  }
  ASSERT_TRUE(std::filesystem::exists(runtime.socket())) << "the killed instance's socket should be left";

  ProgramRun next(config);
  ASSERT_TRUE(next.start());
  ASSERT_TRUE(ProgramRun::waitFor([&] { return next.overlayWindow().has_value(); })) << next.log();
  ASSERT_TRUE(ProgramRun::waitFor([&] { return next.trayIcon().has_value(); })) << next.log();
  EXPECT_TRUE(next.running()) << next.log();

  const auto later = startAgain(config);
  EXPECT_EQ(later.exitCode, 0) << later.err;
  EXPECT_TRUE(ProgramRun::waitFor([&] { return next.settingsWindow().has_value(); })) << next.log();
  EXPECT_EQ(next.terminate(), 0) << next.log();
}

}  // namespace
