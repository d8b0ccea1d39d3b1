#include "app/store/ModMain.h"
#include "platform/registry/RegistryFile.h"

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <random>
#include <thread>

extern char** environ;

namespace pr = platform::registry;
using app::ModMain::ReadSetting;
using app::ModMain::WriteSetting;

namespace {

const pr::KeyNode* settingsKey(const pr::ParsedRegistry& parsed) {
  return parsed.tree.find(pr::HKEY_CURRENT_USER, {"SOFTWARE", "Kestrune", "Velmora"});
}

TEST(ConcurrentWriters, TwoProcessesWritingAtOnceLoseNothing) {
  storetest::TempConfigHome home;
  ASSERT_TRUE(WriteSetting("Velmora", "Before", "x"));
  storetest::ProcessResult a, b;
  std::thread first([&] { a = storetest::runProcess({VELMORA_STORE_TEST_HELPER, "write-many", "A", "500"}); });
  std::thread second([&] { b = storetest::runProcess({VELMORA_STORE_TEST_HELPER, "write-many", "B", "500"}); });
  first.join();
  second.join();
  ASSERT_EQ(a.exitCode, 0) << a.err;
  ASSERT_EQ(b.exitCode, 0) << b.err;

  for (const char* prefix : {"A", "B"})
    for (int i = 0; i < 500; ++i) {
      const std::string name = prefix + std::to_string(i);
      ASSERT_EQ(ReadSetting("Velmora", name), "value of " + name);
    }
  const pr::ParsedRegistry parsed = pr::parseRegistryText(storetest::readFile(home.registryFile()));
  EXPECT_FALSE(parsed.damaged());
  EXPECT_EQ(settingsKey(parsed)->values.size(), 1001u);
}

// Starts the helper writing Counter = first, first+1, ... with its stdout on
// a pipe; kills it after it has reported `reports` writes and a short random
// pause; returns the last value it reported as written.
long writeThenKill(long first, int reports, std::chrono::microseconds pause) {
  int out[2];
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string start = std::to_string(first);
  char* argv[] = {const_cast<char*>(VELMORA_STORE_TEST_HELPER), const_cast<char*>("write-loop"),
                  const_cast<char*>(start.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0 || pid <= 0) {  // never signal pid 0: that is our whole process group
    ADD_FAILURE() << "cannot start the writer: " << spawned;
    ::close(out[0]);
    return first - 1;
  }

  std::string seen;
  char buf[256];
  auto lines = [&] { return static_cast<int>(std::count(seen.begin(), seen.end(), '\n')); };
  while (lines() < reports) {
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  std::this_thread::sleep_for(pause);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) seen.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";

  long last = first - 1;
  std::size_t lineStart = 0;
  for (std::size_t nl; (nl = seen.find('\n', lineStart)) != std::string::npos; lineStart = nl + 1)
    last = std::stol(seen.substr(lineStart, nl - lineStart));
  return last;
}

TEST(ConcurrentWriters, AKilledWriterLeavesTheOldOrTheNewFile) {
  storetest::TempConfigHome home;
  // A larger file makes each write take long enough to be hit in the middle.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(WriteSetting("Velmora", "Padding" + std::to_string(i), std::string(40, 'p')));
  ASSERT_TRUE(WriteSetting("Velmora", "Counter", "0"));

  std::mt19937 random(12345);
  long committed = 0;
  int killedMidWrite = 0;  // rounds that left a temporary file behind
  for (int round = 0; round < 40; ++round) {
    const int reports = 1 + static_cast<int>(random() % 4);
    const auto pause = std::chrono::microseconds(random() % 3000);
    const long reported = writeThenKill(committed + 1, reports, pause);

    for (const auto& e : std::filesystem::directory_iterator(home.registryFile().parent_path()))
      if (e.path().filename().string().rfind("registry.reg.tmp-", 0) == 0) ++killedMidWrite;
    const pr::ParsedRegistry parsed = pr::parseRegistryText(storetest::readFile(home.registryFile()));
    ASSERT_FALSE(parsed.damaged()) << "round " << round;
    const pr::KeyNode* key = settingsKey(parsed);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->values.size(), 201u) << "round " << round;
    const long stored = std::stol(ReadSetting("Velmora", "Counter"));
    // Either the last write it confirmed, or the one it was killed after
    // finishing but before confirming.
    EXPECT_TRUE(stored == reported || stored == reported + 1)
        << "round " << round << ": stored " << stored << ", last reported " << reported;
    committed = stored;
  }
  std::cout << "writer killed while writing its temporary file in " << killedMidWrite << " of 40 rounds\n";
  // No copy of a damaged file was ever needed, and the next write clears any
  // half-written temporary a killed writer left.
  ASSERT_TRUE(WriteSetting("Velmora", "After", "1"));
  std::vector<std::string> entries;
  for (const auto& e : std::filesystem::directory_iterator(home.registryFile().parent_path()))
    entries.push_back(e.path().filename().string());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
}

}  // namespace
