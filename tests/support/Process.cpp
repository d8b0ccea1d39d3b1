/*
 * Spawns child processes with the caller's environment plus overrides, stdin from /dev/null, and
 * each child leading its own process group. run gathers stdout and stderr through pipes until both
 * close or a deadline passes, and kills the group on timeout. ChildProcess owns one long-running
 * child and stops its whole group on restart, move-assignment or destruction. waitFor is the
 * polling loop the session helpers build on.
 */
#include "Process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {
namespace {

// Entries of extra replace inherited ones of the same name, and the map sorts the result, e.g.
// PATH=/bin plus extra {PATH: /x, A: 1} gives A=1, PATH=/x.
std::vector<std::string> mergedEnvironment(const Environment& extra) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) env[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
  }
  for (const auto& [k, v] : extra) env[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

// The pointers point into strings, which must outlive the spawn; the trailing null ends the array
// as posix_spawn expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

pid_t spawn(const std::vector<std::string>& argv, const Environment& extraEnv, int outFd, int errFd) {
  std::vector<std::string> args = argv;
  std::vector<std::string> env = mergedEnvironment(extraEnv);
  auto argp = pointers(args);
  auto envp = pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so stopping it also stops what it started.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's pid, which lets callers signal the whole
  // group as -pid.
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0].c_str(), &actions, &attr, argp.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return pid;
}

}  // namespace

CommandResult run(const std::vector<std::string>& argv, const Environment& extraEnv,
                  std::chrono::milliseconds timeout) {
  CommandResult result;
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
  if (pipe2(errPipe, O_CLOEXEC) != 0) { close(outPipe[0]); close(outPipe[1]); return result; }
  const pid_t pid = spawn(argv, extraEnv, outPipe[1], errPipe[1]);
  // The parent's write ends must go, or the reads below would never see end of file and the loop
  // would run until the deadline.
  close(outPipe[1]);
  close(errPipe[1]);
  if (pid < 0) { close(outPipe[0]); close(errPipe[0]); return result; }

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  char buffer[4096];
  // The loop ends when both pipes report end of file, not when the child exits, so a background
  // child still holding a pipe keeps it going until the timeout.
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) { result.timedOut = true; break; }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        // A zero or failed read retires that pipe: its fd becomes -1, which poll ignores.
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  // Only a timeout kills, and it kills the whole group so grandchildren go too; exitCode then
  // stays -1.
  if (result.timedOut) kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  // A death by signal reports 128 plus the signal number, e.g. 137 for SIGKILL.
  if (!result.timedOut) result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

bool haveProgram(const std::string& name) {
  // The name is passed as $0 rather than spliced into the script text, so it is never parsed as
  // shell syntax.
  return run({"sh", "-c", "command -v \"$0\" >/dev/null", name}).exitCode == 0;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), status_(other.status_) { other.pid_ = -1; }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = other.pid_;
    status_ = other.status_;
    other.pid_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::start(const std::vector<std::string>& argv, const Environment& extraEnv, const std::string& logPath) {
  stop();
  // One append-mode descriptor takes both stdout and stderr; if open fails, no redirection is
  // added and the child keeps the test's own output.
  const int fd = open(logPath.empty() ? "/dev/null" : logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  pid_ = spawn(argv, extraEnv, fd, fd);
  if (fd >= 0) close(fd);
  return pid_ > 0;
}

bool ChildProcess::running() {
  if (pid_ <= 0) return false;
  const pid_t r = waitpid(pid_, &status_, WNOHANG);
  if (r == pid_) { pid_ = -1; return false; }
  return true;
}

void ChildProcess::stop(int sig, std::chrono::milliseconds grace) {
  if (pid_ <= 0) return;
  kill(-pid_, sig);
  kill(pid_, sig);
  // If the child outlives grace, the group and the child get SIGKILL and the child is reaped with
  // a blocking wait.
  if (wait(grace) == -1 && pid_ > 0) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {}
  }
  pid_ = -1;
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout, const std::function<void()>& pump) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // pump runs before each check, so pending events are handled before cond looks; cond is tested
    // at least once even with a zero timeout.
    if (pump) pump();
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace testsupport
