// Leaving while an echo waits on a long timeout: the real program in a
// private network pings a host that never answers with a 10 s timeout, and
// SIGTERM or "Exit" ends the process at once instead of when the echo gives
// up. Settings stored before stay stored.
#include "PrivateNetwork.h"
#include "ProgramRun.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using e2e::ConfigHome;
using e2e::ProgramRun;
using e2e::XWindow;

class ExitDuringEcho : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { network = net_test::PrivateNetwork::build(whyNoNetwork); }
  static void TearDownTestSuite() { network.reset(); }

  void SetUp() override {
    if (!e2e::session()) GTEST_SKIP() << e2e::whyNoSession();
    if (!network) GTEST_SKIP() << whyNoNetwork;
    config.write("Not First Run", "True");
    config.write("IP", net_test::kFarAddress);  // its kernel ignores echoes, no responder runs
    config.write("Sec", "1");
    config.write("Timeout", "10000");
    run = std::make_unique<ProgramRun>(config);
    run->runThrough({"ip", "netns", "exec", network->client()});
    ASSERT_TRUE(run->start());
    ASSERT_TRUE(ProgramRun::waitFor([&] { return (icon = run->trayIcon()).has_value(); })) << run->log();
    // The first tick comes one period after the overlay loads; after two
    // more seconds its echo is well into its ten.
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(run->running());
  }

  // Waits for the end and returns how long it took from since, in ms.
  long long msUntilExit(Clock::time_point since, int& exitCode) {
    exitCode = run->waitForExit(20s);  // only against a hang
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
  }

  static std::unique_ptr<net_test::PrivateNetwork> network;
  static std::string whyNoNetwork;
  ConfigHome config;
  std::unique_ptr<ProgramRun> run;
  std::optional<XWindow> icon;
};

std::unique_ptr<net_test::PrivateNetwork> ExitDuringEcho::network;
std::string ExitDuringEcho::whyNoNetwork;

TEST_F(ExitDuringEcho, TerminationSignalEndsTheProcessAtOnce) {
  const auto sent = Clock::now();
  ::kill(run->pid(), SIGTERM);
  int exitCode = -1;
  const long long ms = msUntilExit(sent, exitCode);
  std::printf("SIGTERM during a 10 s echo wait: process ended after %lld ms\n", ms);
  EXPECT_EQ(exitCode, 0) << run->log();
  // The echo had about seven seconds left; ending with it would take that long.
  EXPECT_LT(ms, 3000);
  EXPECT_EQ(config.read("Timeout"), "10000");
  EXPECT_EQ(config.read("IP"), net_test::kFarAddress);
}

TEST_F(ExitDuringEcho, ExitFromTheTrayMenuEndsTheProcessAtOnce) {
  const QPoint at = icon->rect.center();
  e2e::clickAt(at, "3");
  ASSERT_TRUE(ProgramRun::waitFor([&] { return run->otherWindow().has_value(); })) << "no menu";
  std::this_thread::sleep_for(400ms);
  e2e::xdo({"key", "Up", "Return"});
  std::optional<XWindow> question;
  ASSERT_TRUE(ProgramRun::waitFor([&] {
    question = run->otherWindow();
    return question && e2e::isDialog(*question);
  })) << "no exit question";
  e2e::xdo({"windowfocus", std::to_string(question->id)});
  std::this_thread::sleep_for(400ms);
  const auto answered = Clock::now();
  e2e::xdo({"key", "Return"});
  int exitCode = -1;
  const long long ms = msUntilExit(answered, exitCode);
  std::printf("Exit (Yes) during a 10 s echo wait: process ended after %lld ms\n", ms);
  EXPECT_EQ(exitCode, 0) << run->log();
  EXPECT_LT(ms, 3000);
  EXPECT_EQ(config.read("Timeout"), "10000");
}

}  // namespace
