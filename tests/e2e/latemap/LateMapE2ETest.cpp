// The program's start under a window manager that answers map requests
// late. A window shown and hidden again during the start is mapped by such
// a manager after the program hid it, and Qt, asked to show it later, finds
// it mapped and complains on stderr ("called on mapped window") while the
// window's states may be lost. The overlay must be mapped only when it is
// really shown, so nothing of the kind is printed, and it still appears.
#include "SlowWindowManager.h"

#include "OnMachineSettings.h"
#include "XSession.h"
#include "app/store/ModMain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <signal.h>

namespace {

using namespace std::chrono_literals;

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(UnderASlowWindowManager, TheStartLeavesQtNothingToComplainAbout) {
  std::string whyNot;
  auto x = testsupport::XSession::start(&whyNot);
  if (!x) GTEST_SKIP() << whyNot;
  auto manager = e2e::SlowWindowManager::start(x->display(), &whyNot);
  ASSERT_TRUE(manager) << whyNot;

  char pattern[] = "/tmp/velmora-latemap-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  auto write = [](const std::string& name, const std::string& value) {
    app::ModMain::WriteSetting("Velmora", name, value);
  };
  testsupport::seedOnMachineSettings(write);
  // A later start, and a first one (the settings window shown as well).
  for (const bool later : {true, false}) {
    SCOPED_TRACE(later ? "later start" : "first start");
    write("Not First Run", later ? "True" : "False");
    write("Top", "3000");
    write("Left", "6000");
    const std::string log = folder + (later ? "/later.log" : "/first.log");
    testsupport::ChildProcess program;
    ASSERT_TRUE(program.start({VELMORA_PROGRAM},
                              {{"DISPLAY", x->display()},
                               {"QT_QPA_PLATFORM", "xcb"},
                               {"XDG_CONFIG_HOME", folder},
                               {"XDG_DATA_HOME", folder + "/data"},
                               {"XDG_RUNTIME_DIR", folder},
                               {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-e2e-no-bus"}},
                              log));
    // The start is over once the overlay is on the screen at its place.
    std::string found;
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
          found = x->tool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program.pid())}).out;
          for (std::istringstream ids(found); ids >> found;) {
            const auto geometry = x->tool({"xdotool", "getwindowgeometry", "--shell", found}).out;
            if (geometry.find("X=400\n") != std::string::npos && geometry.find("Y=200\n") != std::string::npos)
              return true;
          }
          return false;
        },
        15s))
        << "the overlay did not come up at its place\n" << readFile(log);
    std::this_thread::sleep_for(1s);
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait(10s), 0);
    const std::string printed = readFile(log);
    EXPECT_EQ(printed.find("called on mapped window"), std::string::npos) << printed;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
