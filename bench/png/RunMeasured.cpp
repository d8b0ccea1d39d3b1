// Runs one command and appends its wall time in seconds and its peak
// resident memory in kilobytes ("0.1834 18220") as a line to RESULTS; exits
// with the command's status. The command's own output goes where it would.
//
//   run_measured RESULTS COMMAND [ARGS...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 2;
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  char line[64];
  std::snprintf(line, sizeof line, "%.4f %ld\n", wall.count(), usage.ru_maxrss);
  std::ofstream(argv[1], std::ios::app) << line;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
