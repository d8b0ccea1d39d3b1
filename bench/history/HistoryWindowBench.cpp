// What the history window costs: opening it on a day and on a month of
// probes at one a second (store opened, range read, laid out and painted
// once), repainting its graph, keeping it live, and the memory it holds
// while open and gives back when closed. References in the same run: reading the same probes
// one by one through the store (what drawing them without the summaries
// would need at least), and filling an image the graph's size.
#include "app/history/HistoryWindow.h"
#include "history/HistoryRangeSummary.h"
#include "history/HistoryStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// VELMORA_BENCH_HISTORY_DIR keeps the generated files between runs.
std::filesystem::path scratchFolder() {
  if (const char* kept = std::getenv("VELMORA_BENCH_HISTORY_DIR"); kept && kept[0]) return kept;
  return std::filesystem::temp_directory_path() / ("velmora-bench-history-window-" + std::to_string(getpid()));
}

std::string scratch(const std::string& name) {
  const auto dir = scratchFolder();
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

// days of probes at one a second, as the program writes them: replies of 5
// to 60 ms, one in a hundred lost.
std::string history(int days) {
  const std::string path = scratch(std::to_string(days) + "-days.sqlite3");
  if (std::filesystem::exists(path)) return path;
  history::StoreResult result;
  auto store = history::HistoryStore::open(path, history::HistoryStore::Mode::ReadWrite, result);
  std::mt19937 random(7);
  const std::int64_t now = nowMs();
  const std::int64_t count = days * 24LL * 3600;
  std::vector<history::ProbeRecord> batch;
  for (std::int64_t i = 0; i < count; ++i) {
    const bool lost = random() % 100 == 0;
    batch.push_back({now - (count - i) * 1000 + 500, "8.8.8.8", "8.8.8.8", "icmp", lost ? 11010U : 0U,
                     lost ? std::nullopt
                          : std::optional<std::chrono::microseconds>(std::chrono::milliseconds(5 + random() % 56))});
    if (batch.size() == 100000) {
      store->append(batch);
      batch.clear();
    }
  }
  store->append(batch);
  return path;
}

app::HistoryWindowSettings settingsFor(const std::string& path) {
  app::HistoryWindowSettings s;
  s.historyPath = path;
  s.periodMs = 1000;
  return s;
}

// The window as the tray menu opens it, switched to the range that covers
// the whole file, and painted once.
void openOn(benchmark::State& state, int days, int rangeIndex) {
  const std::string path = history(days);
  for (auto _ : state) {
    app::HistoryWindow window(settingsFor(path));
    window.resize(900, 520);
    window.setRangeIndex(rangeIndex);
    window.show();
    QApplication::processEvents();
    QImage image = window.grab().toImage();
    benchmark::DoNotOptimize(image.bits());
  }
  state.counters["probes"] = days * 24.0 * 3600;
}

void BM_OpenWindowOnOneDay(benchmark::State& state) { openOn(state, 1, 2); }
BENCHMARK(BM_OpenWindowOnOneDay)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OpenWindowOnThirtyDays(benchmark::State& state) { openOn(state, 30, 4); }
BENCHMARK(BM_OpenWindowOnThirtyDays)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Reference: every probe of the range read through the store, nothing drawn.
void readEveryProbe(benchmark::State& state, int days) {
  history::StoreResult result;
  auto store = history::HistoryStore::open(history(days), history::HistoryStore::Mode::ReadOnly, result);
  history::HistoryStore::Query query;
  query.sinceUtcMs = nowMs() - days * kDayMs - kDayMs;
  for (auto _ : state) {
    std::int64_t sum = 0;
    store->readOutcomes(query, [&](std::int64_t, bool, std::int64_t rttUs) { sum += rttUs; });
    benchmark::DoNotOptimize(sum);
  }
}
// The parts of opening on a month: the graph's columns, and the figures.
void BM_ColumnsAndFiguresThirtyDays(benchmark::State& state) {
  history::StoreResult result;
  auto store = history::HistoryStore::open(history(30), history::HistoryStore::Mode::ReadOnly, result);
  const std::int64_t now = nowMs();
  for (auto _ : state) {
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(history::summarizeRange(*store, {now - 30 * kDayMs, now, 860, 4000}));
    } else {
      insight::ProbeStatistics statistics;
      history::HistoryStore::Query query;
      query.sinceUtcMs = now - 30 * kDayMs;
      store->statistics(query, statistics);
      benchmark::DoNotOptimize(statistics);
    }
  }
}
BENCHMARK(BM_ColumnsAndFiguresThirtyDays)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadEveryProbeOfOneDay(benchmark::State& state) { readEveryProbe(state, 1); }
BENCHMARK(BM_ReadEveryProbeOfOneDay)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);
void BM_ReadEveryProbeOfThirtyDays(benchmark::State& state) { readEveryProbe(state, 30); }
BENCHMARK(BM_ReadEveryProbeOfThirtyDays)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RepaintGraphThirtyDays(benchmark::State& state) {
  app::HistoryWindow window(settingsFor(history(30)));
  window.resize(900, 520);
  window.setRangeIndex(4);
  window.show();
  QApplication::processEvents();
  app::HistoryGraph& graph = window.graph();
  QImage target(graph.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    graph.render(&target);
    benchmark::DoNotOptimize(target.bits());
  }
  state.counters["width"] = graph.width();
}
BENCHMARK(BM_RepaintGraphThirtyDays)->UseRealTime()->Unit(benchmark::kMicrosecond);

// What keeping an open window live costs: the range read again and the
// graph repainted, once per liveIntervalMs (reported), at a day and at a
// month.
void liveRefresh(benchmark::State& state, int days, int rangeIndex) {
  app::HistoryWindow window(settingsFor(history(days)));
  window.resize(900, 520);
  window.setRangeIndex(rangeIndex);
  window.show();
  QApplication::processEvents();
  for (auto _ : state) {
    window.reload();
    QApplication::processEvents();
    benchmark::DoNotOptimize(window.graph().grab().toImage().bits());
  }
  state.counters["interval_ms"] = window.liveIntervalMs();
}
void BM_LiveRefreshOneDay(benchmark::State& state) { liveRefresh(state, 1, 2); }
BENCHMARK(BM_LiveRefreshOneDay)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);
void BM_LiveRefreshThirtyDays(benchmark::State& state) { liveRefresh(state, 30, 4); }
BENCHMARK(BM_LiveRefreshThirtyDays)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Reference: filling an image of the graph's size once.
void BM_FillGraphSizedImage(benchmark::State& state) {
  QImage target(QSize(860, 380), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&target);
    painter.fillRect(target.rect(), Qt::white);
    benchmark::DoNotOptimize(target.bits());
  }
}
BENCHMARK(BM_FillGraphSizedImage)->UseRealTime()->Unit(benchmark::kMicrosecond);

long residentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Resident memory of this process before the window, with it open on a
// month, and after it is closed and freed.
void BM_ResidentMemoryOpenAndClosed(benchmark::State& state) {
  const std::string path = history(30);
  long before = 0, open = 0, after = 0;
  for (auto _ : state) {
    QApplication::processEvents();
    before = residentKb();
    {
      auto window = std::make_unique<app::HistoryWindow>(settingsFor(path));
      window->resize(900, 520);
      window->setRangeIndex(4);
      window->show();
      QApplication::processEvents();
      benchmark::DoNotOptimize(window->grab().toImage().bits());
      open = residentKb();
      window->close();
    }
    QApplication::processEvents();
    after = residentKb();
  }
  state.counters["rss_before_kB"] = static_cast<double>(before);
  state.counters["rss_open_kB"] = static_cast<double>(open);
  state.counters["rss_after_close_kB"] = static_cast<double>(after);
}
BENCHMARK(BM_ResidentMemoryOpenAndClosed)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  if (!std::getenv("VELMORA_BENCH_HISTORY_DIR")) std::filesystem::remove_all(scratchFolder(), ignored);
  return 0;
}
