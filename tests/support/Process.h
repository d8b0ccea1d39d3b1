// Child processes for tests: run a command to completion and collect its
// output, or keep one running (an X server, a tray host, the program under
// test) and make sure it is gone when the test ends, passed or failed.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

using Environment = std::map<std::string, std::string>;

struct CommandResult {
  int exitCode = -1;  // -1 when it could not be started or timed out
  std::string out;
  std::string err;
  bool timedOut = false;
};

// Runs argv (looked up in PATH) with extra environment variables, waits at
// most timeout, and returns its exit code and output.
CommandResult run(const std::vector<std::string>& argv, const Environment& extraEnv = {},
                  std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Whether a program is found in PATH.
bool haveProgram(const std::string& name);

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();

  // Starts argv with extra environment; stdout and stderr go to logPath
  // ("" discards them). Returns false when it could not be started.
  bool start(const std::vector<std::string>& argv, const Environment& extraEnv = {},
             const std::string& logPath = "");
  pid_t pid() const { return pid_; }
  bool running();
  // Sends sig; with wait, reaps it (escalating to SIGKILL after grace).
  void stop(int sig = 15, std::chrono::milliseconds grace = std::chrono::seconds(3));
  // Waits for it to exit on its own; returns the exit code, or -1 on timeout.
  int wait(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int status_ = 0;
};

// Polls cond every 20 ms until it holds or timeout passes; while waiting it
// calls pump (an event loop's processEvents, say) when one is given.
bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout,
             const std::function<void()>& pump = {});

}  // namespace testsupport
