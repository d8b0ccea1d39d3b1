// What a settings read and a settings write cost, each next to the least the
// same job can cost on this disk: reading the file's bytes, and durably
// replacing the file's bytes (temporary file, fsync, rename, folder fsync).
#include "app/store/ModMain.h"
#include "platform/files/AtomicFile.h"
#include "platform/registry/RegistryFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A store holding the program's 27 settings, in a private folder.
class StoreFolder {
 public:
  StoreFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
    ::setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
    for (int i = 0; i < 27; ++i) app::ModMain::WriteSetting("Velmora", "Setting " + std::to_string(i), "1830");
  }
  ~StoreFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string fileText() const {
    std::ifstream in(platform::registry::registryFilePath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::filesystem::path path_;
};

void BM_ReadSetting(benchmark::State& state) {
  StoreFolder store;
  for (auto _ : state) benchmark::DoNotOptimize(app::ModMain::ReadSetting("Velmora", "Setting 13"));
}
BENCHMARK(BM_ReadSetting);

void BM_ReadFileBytes_Reference(benchmark::State& state) {
  StoreFolder store;
  for (auto _ : state) benchmark::DoNotOptimize(store.fileText());
}
BENCHMARK(BM_ReadFileBytes_Reference);

void BM_WriteSetting(benchmark::State& state) {
  StoreFolder store;
  int n = 0;
  for (auto _ : state) app::ModMain::WriteSetting("Velmora", "Setting 13", std::to_string(++n));
}
BENCHMARK(BM_WriteSetting)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_ReplaceFileDurably_Reference(benchmark::State& state) {
  StoreFolder store;
  const std::string text = store.fileText();
  const std::filesystem::path file = platform::registry::registryFilePath();
  const std::filesystem::path temporary = file.string() + ".bench";
  for (auto _ : state) platform::files::replaceFileAtomically(file, temporary, text, 0600);
}
BENCHMARK(BM_ReplaceFileDurably_Reference)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_WriteUnchangedSetting(benchmark::State& state) {
  StoreFolder store;
  for (auto _ : state) app::ModMain::WriteSetting("Velmora", "Setting 13", "1830");
}
BENCHMARK(BM_WriteUnchangedSetting);

}  // namespace

BENCHMARK_MAIN();
