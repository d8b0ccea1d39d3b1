// Fifty writers killed with SIGKILL in the middle of their batches, several
// at a time on one file: the file must pass its integrity check and hold
// every probe any of them reported as committed.
#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <poll.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string buffered;
  long long lastCommitted = 0;
};

Child start(const std::string& path, int id) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    const std::string idText = std::to_string(id);
    execl(CRASH_WRITER, CRASH_WRITER, path.c_str(), idText.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  return {pid, pipeFds[0], {}, 0};
}

// Reads what the child reported until it ends; a line counts only once its
// newline is there.
void drain(Child& c) {
  char buffer[4096];
  ssize_t n;
  while ((n = read(c.out, buffer, sizeof buffer)) > 0) c.buffered.append(buffer, static_cast<std::size_t>(n));
  std::size_t start = 0, end;
  while ((end = c.buffered.find('\n', start)) != std::string::npos) {
    c.lastCommitted = std::stoll(c.buffered.substr(start, end - start));
    start = end + 1;
  }
  close(c.out);
}

TEST(HistoryCrash, FiftyKilledWritersLeaveASoundFileWithEveryCommittedProbe) {
  history_test::TempFolder dir;
  const std::string path = dir.file("history.sqlite3");
  std::mt19937 random(17);
  std::map<int, long long> committed;  // writer id -> last probe committed
  constexpr int kWriters = 50, kAtOnce = 5;
  for (int round = 0; round < kWriters / kAtOnce; ++round) {
    std::vector<Child> children;
    for (int i = 0; i < kAtOnce; ++i) children.push_back(start(path, round * kAtOnce + i));
    for (Child& c : children) ASSERT_GT(c.pid, 0);
    // Long enough to commit some batches, and cut at a random moment.
    usleep(static_cast<useconds_t>(30'000 + random() % 120'000));
    for (Child& c : children) kill(c.pid, SIGKILL);
    for (std::size_t i = 0; i < children.size(); ++i) {
      int status = 0;
      waitpid(children[i].pid, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer ended on its own: " << status;
      drain(children[i]);
      committed[round * kAtOnce + static_cast<int>(i)] = children[i].lastCommitted;
    }
  }
  EXPECT_EQ(history_test::scalar(path, "PRAGMA integrity_check"), "ok");
  long long anyCommitted = 0;
  for (const auto& [id, last] : committed) {
    SCOPED_TRACE("writer " + std::to_string(id));
    anyCommitted += last;
    const std::string target = "'writer-" + std::to_string(id) + "'";
    // Every probe up to the last reported commit is there, exactly once;
    // probe numbers are consecutive, so count and range say it all.
    const std::string where = " FROM probe JOIN source ON source.id = probe.source WHERE source.target = " + target +
                              " AND at_ms <= " + std::to_string(last);
    EXPECT_EQ(history_test::scalar(path, "SELECT count(*)" + where), std::to_string(last));
    EXPECT_EQ(history_test::scalar(path, "SELECT count(DISTINCT at_ms)" + where), std::to_string(last));
  }
  EXPECT_GT(anyCommitted, 0) << "no writer got to commit anything: the test proved nothing";
}

}  // namespace
