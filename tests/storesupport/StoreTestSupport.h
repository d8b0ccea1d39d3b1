// Test helpers for the settings store: a private configuration folder for
// each test, and running a program with its output captured.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace storetest {

// Points XDG_CONFIG_HOME at a fresh temporary folder for its lifetime and
// removes the folder afterwards, whatever the test did.
class TempConfigHome {
 public:
  TempConfigHome();
  ~TempConfigHome();
  TempConfigHome(const TempConfigHome&) = delete;
  TempConfigHome& operator=(const TempConfigHome&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path registryFile() const { return path_ / "velmora" / "registry.reg"; }

 private:
  std::filesystem::path path_;
  std::string previous_;
  bool hadPrevious_ = false;
};

struct ProcessResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs argv[0] (a path) with the current environment, feeding input on
// stdin; waits for it to end.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input = {});

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& text);

}  // namespace storetest
