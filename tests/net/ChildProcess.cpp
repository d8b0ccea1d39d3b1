/*
 * Runs the programs the network tests need. runProgram forks through spawn, reads the child's
 * standard output and error from close-on-exec pipes until both reach end of file or its deadline
 * passes, and then reaps the child. BackgroundProgram keeps a child running with its standard
 * output pipe open, and start waits for a ready line. stop sends SIGTERM, reaps the child and
 * closes the pipe. The pid and the pipe move with the object, and move-assignment and the
 * destructor call stop first, so each child is reaped once.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <utility>

namespace net_test {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers in args point into argv's strings, which outlive the exec. In the child, dup2 gives
// copies without close-on-exec, so only the redirected descriptors survive execvp. Exit code 127
// marks a failed exec.
pid_t spawn(const std::vector<std::string>& argv, int outPipe[2], int errPipe[2]) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(outPipe[1], STDOUT_FILENO);
    if (errPipe) ::dup2(errPipe[1], STDERR_FILENO);
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    if (errPipe) {
      ::close(errPipe[0]);
      ::close(errPipe[1]);
    }
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  // The parent drops its write ends; otherwise its reads would never see end of file. After a
  // failed fork this still happens, and -1 is returned.
  if (errPipe) ::close(errPipe[1]);
  return pid;
}

// A child ended by a signal reports -1.
int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

RunResult runProgram(const std::vector<std::string>& argv, int timeoutMs) {
  RunResult result;
  int outPipe[2];
  int errPipe[2];
  // Without pipes no child is started, and the result keeps exitCode -1 and empty output.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return result;
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return result;
  }
  const pid_t pid = spawn(argv, outPipe, errPipe);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  bool killed = false;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // At the deadline the child is killed. killed keeps exitCode at -1 even though waitpid still
    // reaps it.
    if (left <= 0) {
      if (pid > 0) ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    // A timeout or an interrupted poll loops back, and the deadline check ends the loop.
    if (::poll(fds, 2, static_cast<int>(left)) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // Hang-up and error are read too, so that read returns 0 or -1 and the stream is closed.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char chunk[4096];
      const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(got));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& fd : fds)
    if (fd.fd >= 0) ::close(fd.fd);
  int status = 0;
  // A pid of -1 (failed fork) skips the wait.
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && !killed) result.exitCode = exitCodeOf(status);
  return result;
}

// The source is left with -1 in both fields, so its destructor does nothing.
BackgroundProgram::BackgroundProgram(BackgroundProgram&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), out_(std::exchange(other.out_, -1)) {}

BackgroundProgram& BackgroundProgram::operator=(BackgroundProgram&& other) noexcept {
  if (this != &other) {
    // Stops the child this object already owns before taking the other's.
    stop();
    pid_ = std::exchange(other.pid_, -1);
    out_ = std::exchange(other.out_, -1);
  }
  return *this;
}

BackgroundProgram::~BackgroundProgram() { stop(); }

BackgroundProgram BackgroundProgram::start(const std::vector<std::string>& argv,
                                           const std::string& readyLine, std::string& error) {
  BackgroundProgram program;
  int outPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    error = "pipe failed";
    return program;
  }
  // Standard error is not redirected, so the helper's messages reach the test's own.
  program.pid_ = spawn(argv, outPipe, nullptr);
  program.out_ = outPipe[0];
  // out_ already holds the read end, so the destructor closes it.
  if (program.pid_ < 0) {
    error = "fork failed";
    return program;
  }
  // Wait for the ready line, at most a few seconds.
  std::string seen;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  // The ready line counts only with its newline, and it may arrive split over several reads.
  while (seen.find(readyLine + "\n") == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd watched{program.out_, POLLIN, 0};
    // On a timeout or poll failure, stop kills and reaps the child, so running() is false for the
    // returned object.
    if (left <= 0 || ::poll(&watched, 1, static_cast<int>(left)) <= 0) {
      error = "helper did not get ready: " + seen;
      program.stop();
      return program;
    }
    char chunk[256];
    const ssize_t got = ::read(program.out_, chunk, sizeof chunk);
    if (got <= 0) {
      error = "helper ended before it was ready: " + seen;
      program.stop();
      return program;
    }
    seen.append(chunk, static_cast<std::size_t>(got));
  }
  return program;
}

// Can be called again, since both fields are reset to -1.
void BackgroundProgram::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  if (out_ >= 0) {
    ::close(out_);
    out_ = -1;
  }
}

}  // namespace net_test
