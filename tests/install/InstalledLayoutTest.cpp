// The installed layout (cmake --install into a temporary prefix, the helper's
// capability set as the package sets it) run as the unprivileged user nobody
// inside a private network whose ping sockets are closed to everyone: the
// program that loads Qt and a plugin of the user's choosing holds no
// capability, and echoes still go out through velmora-icmp-helper, which
// keeps its raw sockets to itself.
#include "OnMachineSettings.h"
#include "PrivateNetwork.h"

#include "app/store/ModMain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace net_test;
namespace fs = std::filesystem;

constexpr const char* kNobody = "65534";

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// velmora-echo's tick lines, without the summary that ends every run.
std::string tickLines(const std::string& out) { return out.substr(0, out.find("\n--- ")); }

std::string makeFolder(const char* pattern, fs::perms perms) {
  std::string path = pattern;
  if (!::mkdtemp(path.data())) return {};
  fs::permissions(path, perms);
  return path;
}

class InstalledLayout : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (::geteuid() != 0) {
      whyNot = "installing with capabilities and switching users need root";
      return;
    }
    network = PrivateNetwork::build(whyNot);
    if (!network) return;
    prefix = makeFolder("/tmp/velmora-install-XXXXXX", fs::perms::owner_all | fs::perms::group_read |
                                                           fs::perms::group_exec | fs::perms::others_read |
                                                           fs::perms::others_exec);
    const RunResult install =
        runProgram({VELMORA_CMAKE, "--install", VELMORA_BINARY_DIR, "--prefix", prefix}, 60000);
    if (install.exitCode != 0) {
      whyNot = "cmake --install failed: " + install.err;
      network.reset();
      return;
    }
    // What the package's post-install step does.
    const RunResult setcap = runProgram({"setcap", "cap_net_raw+ep", helper()});
    if (setcap.exitCode != 0) {
      whyNot = "setcap failed: " + setcap.err;
      network.reset();
      return;
    }
    // Nobody may open a ping socket in the client namespace from now on.
    runProgram({"ip", "netns", "exec", network->client(), "sysctl", "-qw", "net.ipv4.ping_group_range=1 0"});
  }
  static void TearDownTestSuite() {
    network.reset();
    std::error_code ignored;
    if (!prefix.empty()) fs::remove_all(prefix, ignored);
  }
  void SetUp() override {
    if (!network) GTEST_SKIP() << whyNot;
  }

  static std::string helper() { return prefix + "/libexec/velmora/velmora-icmp-helper"; }

  // argv run as nobody (no supplementary groups) in the client namespace
  // with only the given environment.
  static RunResult asNobody(const std::vector<std::string>& environment,
                            const std::vector<std::string>& argv, int timeoutMs = 30000) {
    std::vector<std::string> all = {"ip", "netns", "exec", network->client(), "setpriv",
                                    std::string("--reuid=") + kNobody, std::string("--regid=") + kNobody,
                                    "--clear-groups", "env", "-i"};
    all.insert(all.end(), environment.begin(), environment.end());
    all.insert(all.end(), argv.begin(), argv.end());
    return runProgram(all, timeoutMs);
  }

  static std::unique_ptr<PrivateNetwork> network;
  static std::string whyNot;
  static std::string prefix;
};

std::unique_ptr<PrivateNetwork> InstalledLayout::network;
std::string InstalledLayout::whyNot;
std::string InstalledLayout::prefix;

TEST_F(InstalledLayout, OnlyTheHelperCarriesTheCapability) {
  EXPECT_NE(runProgram({"getcap", helper()}).out.find("cap_net_raw"), std::string::npos);
  EXPECT_EQ(runProgram({"getcap", prefix + "/bin/velmora"}).out, "");
  EXPECT_EQ(runProgram({"getcap", prefix + "/bin/velmora-echo"}).out, "");
}

TEST_F(InstalledLayout, QtPluginsOfTheUsersChoosingSeeNoCapabilityAndTheProgramStillPings) {
  const std::string home = makeFolder("/tmp/velmora-nobody-XXXXXX", fs::perms::all);
  ASSERT_FALSE(home.empty());
  const std::string probe = home + "/capabilities.txt";
  // The user's own plugin folder, where nobody can read it.
  const std::string plugins = home + "/plugins";
  fs::copy(VELMORA_PROBE_PLUGINS, plugins, fs::copy_options::recursive);
  // A normal run pinging loopback every second.
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  app::ModMain::WriteSetting("Velmora", "Not First Run", "True");
  testsupport::seedOnMachineSettings(
      [](const char* name, const char* value) { app::ModMain::WriteSetting("Velmora", name, value); });
  app::ModMain::WriteSetting("Velmora", "Sec", "1");
  unsetenv("XDG_CONFIG_HOME");
  runProgram({"chown", "-R", std::string(kNobody) + ":" + kNobody, home});
  // The program runs three seconds (Qt, its plugins, two ticks), then the
  // shell reads its status, the raw sockets of the namespace and the
  // sockets the program holds, and ends it.
  const RunResult run = asNobody(
      {"HOME=" + home, "XDG_CONFIG_HOME=" + home, "QT_QPA_PLATFORM=offscreen",
       "QT_PLUGIN_PATH=" + plugins, "QT_QPA_PLATFORM_PLUGIN_PATH=" + plugins, "QT_QPA_GENERIC_PLUGINS=capprobe",
       "VELMORA_CAPABILITY_PROBE_OUT=" + probe},
      {"sh", "-c",
       prefix + "/bin/velmora & p=$!; sleep 3; grep -E '^Cap(Eff|Prm):' /proc/$p/status; "
                "for i in $(awk 'NR > 1 { print $10 }' /proc/$p/net/raw); do "
                "  for f in /proc/$p/fd/*; do [ \"$(readlink $f)\" = \"socket:[$i]\" ] && echo \"holds raw socket $i\"; done; "
                "done; "
                "echo \"raw sockets here: $(awk 'NR > 1' /proc/$p/net/raw | wc -l)\"; "
                "for c in $(cat /proc/$p/task/*/children); do echo \"child $(cat /proc/$c/comm)\"; done; "
                "kill -TERM $p; wait $p"});
  const std::string seen = readFile(probe);
  std::printf("plugin saw:\n%sprogram:\n%s", seen.c_str(), run.out.c_str());
  // The probe must really have been loaded, or this test proves nothing.
  ASSERT_NE(seen.find("loaded"), std::string::npos) << run.err;
  EXPECT_NE(seen.find("CapEff:\t0000000000000000"), std::string::npos) << seen;
  EXPECT_NE(seen.find("CapPrm:\t0000000000000000"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("CapEff:\t0000000000002000"), std::string::npos) << seen;
  EXPECT_NE(run.out.find("CapEff:\t0000000000000000"), std::string::npos) << run.out;
  // Ping sockets are closed here, so its echoes go over a raw socket that
  // only the helper could have opened, and which the helper keeps (its
  // descriptors are hidden from the user, as a process that gained a
  // capability): the program itself holds none.
  EXPECT_NE(run.out.find("child velmora-icmp-h"), std::string::npos) << run.out << run.err;
  EXPECT_NE(run.out.find("raw sockets here: "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("raw sockets here: 0\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("holds raw socket"), std::string::npos) << run.out;
  std::error_code ignored;
  fs::remove_all(home, ignored);
}

TEST_F(InstalledLayout, EchoesGoOutThroughTheHelperWhereItsCapabilityIsSet) {
  const std::vector<std::string> echo = {prefix + "/bin/velmora-echo", "--count", "2", "--interval", "0.2",
                                         "127.0.0.1"};
  // Without the helper's capability nothing can send: ping sockets really
  // are closed for this user here.
  ASSERT_EQ(runProgram({"setcap", "-r", helper()}).exitCode, 0);
  const RunResult refused = asNobody({}, echo);
  EXPECT_EQ(tickLines(refused.out), "General Failure\tred\nGeneral Failure\tunchanged\n") << refused.err;
  EXPECT_NE(refused.out.find("\n2 packets transmitted, 0 received, +2 errors, 100% packet loss"), std::string::npos)
      << refused.out;
  EXPECT_NE(refused.err.find("velmora-icmp-helper"), std::string::npos) << refused.err;

  ASSERT_EQ(runProgram({"setcap", "cap_net_raw+ep", helper()}).exitCode, 0);
  const RunResult loopback = asNobody({}, echo);
  EXPECT_EQ(tickLines(loopback.out), "Ping: 0ms\tgreen\nPing: 0ms\tgreen\n") << loopback.err;
  EXPECT_NE(loopback.out.find("\n2 packets transmitted, 2 received, 0% packet loss"), std::string::npos)
      << loopback.out;

  std::string error;
  BackgroundProgram far = network->startResponder(200, error);
  ASSERT_TRUE(far.running()) << error;
  const RunResult distant = asNobody({}, {prefix + "/bin/velmora-echo", "--count", "1", "--interval", "0.2",
                                          kFarAddress});
  int ms = -1;
  ASSERT_EQ(std::sscanf(distant.out.c_str(), "Ping: %dms", &ms), 1) << distant.out << distant.err;
  EXPECT_GE(ms, 200);
}

}  // namespace
