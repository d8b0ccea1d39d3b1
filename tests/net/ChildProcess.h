// Programs the network tests start: run one to its end and collect its
// output, or keep a helper running and stop it (by its own pid) when done.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace net_test {

struct RunResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs argv without a shell and waits at most timeoutMs, after which the
// program is killed.
RunResult runProgram(const std::vector<std::string>& argv, int timeoutMs = 20000);

// A helper kept running in the background; stopped when this goes.
class BackgroundProgram {
 public:
  BackgroundProgram() = default;
  BackgroundProgram(BackgroundProgram&& other) noexcept;
  BackgroundProgram& operator=(BackgroundProgram&& other) noexcept;
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;
  ~BackgroundProgram();

  // Starts argv and waits until it prints readyLine on its standard output.
  static BackgroundProgram start(const std::vector<std::string>& argv, const std::string& readyLine,
                                 std::string& error);
  bool running() const { return pid_ > 0; }
  void stop();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

}  // namespace net_test
