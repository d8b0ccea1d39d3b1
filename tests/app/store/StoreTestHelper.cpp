// A second process for the store tests: writes settings concurrently with
// others, writes until it is killed, or adds the start-up entry from its own
// executable path (also after its executable was replaced or removed while
// it runs). Run with anything else, it prints its executable and
// arguments (which is how the start-up entry's command line is checked).
#include "app/store/ModMain.h"
#include "app/store/Reg.h"
#include "platform/autostart/AutostartEntry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int writeMany(const char* prefix, int count) {
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    const std::string name = std::string(prefix) + std::to_string(i);
    if (!app::ModMain::WriteSetting("Velmora", name, "value of " + name)) ++failures;
  }
  return failures == 0 ? 0 : 1;
}

// Writes Counter = first, first+1, ... and reports each value on stdout once
// the write has returned, until killed.
int writeLoop(long first) {
  for (long n = first;; ++n) {
    if (!app::ModMain::WriteSetting("Velmora", "Counter", std::to_string(n))) return 1;
    std::printf("%ld\n", n);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "write-many" && argc == 4) return writeMany(argv[2], std::atoi(argv[3]));
  if (mode == "write-loop" && argc == 3) return writeLoop(std::atol(argv[2]));
  if (mode == "add-startup-when-told" && argc == 3) {
    // Says it runs, then waits for a line: meanwhile its executable can be
    // replaced or removed, as a package upgrade does to a running program.
    std::printf("running\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin)) return 1;
    app::reg::AddToStartup(argv[2], platform::registry::HKEY_CURRENT_USER);
    return 0;
  }
  if (mode == "add-startup" && argc == 3) {
    app::reg::AddToStartup(argv[2], platform::registry::HKEY_CURRENT_USER);
    return 0;
  }
  std::printf("exe=%s\n", platform::autostart::executablePath().c_str());
  for (int i = 1; i < argc; ++i) std::printf("arg=%s\n", argv[i]);
  return 0;
}
