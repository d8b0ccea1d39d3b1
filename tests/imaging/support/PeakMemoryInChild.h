// Peak memory of a piece of work, measured in a child process: the figure
// is the work's own, whatever this test process held before.
#pragma once

#include <fstream>
#include <functional>
#include <string>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test {

// The process's peak resident memory (VmHWM) in bytes, or -1.
inline long long residentPeak() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    long long kilobytes = 0;
    if (key == "VmHWM:" && status >> kilobytes) return kilobytes * 1024;
  }
  return -1;
}

// How far a forked child's peak resident memory grows while it runs work, in
// bytes; -1 when it could not be measured. The child's free heap memory is
// handed back and its peak reset to what is resident (the peak it inherits
// may be this process's); the child ends right after the work.
inline long long peakGrowthInChild(const std::function<void()>& work) {
  int channel[2];
  if (::pipe(channel) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    // Memory this process freed but the allocator kept would be reused
    // without counting: it goes back first.
    ::malloc_trim(0);
    bool reset = false;
    {
      std::ofstream clear("/proc/self/clear_refs");
      reset = static_cast<bool>(clear << "5" << std::flush);
    }
    const long long before = residentPeak();
    work();
    const long long after = residentPeak();
    const long long grown = reset && before >= 0 && after >= 0 ? after - before : -1;
    const bool written = ::write(channel[1], &grown, sizeof grown) == static_cast<ssize_t>(sizeof grown);
    ::_exit(written ? 0 : 1);
  }
  ::close(channel[1]);
  long long grown = -1;
  if (child < 0 || ::read(channel[0], &grown, sizeof grown) != static_cast<ssize_t>(sizeof grown)) grown = -1;
  ::close(channel[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  return grown;
}

}  // namespace test
