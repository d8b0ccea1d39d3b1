// What recording costs: one tick of the echo cycle over loopback with every
// probe written to the history store (a batch per probe, as at the default
// five-second period) next to the same tick with recording off; and
// velmora-history stats over thirty days at a one-second period (2.6
// million probes) next to a bare read of the same rows through SQLite.
#include "app/insight/ProbeInsight.h"
#include "history/HistoryStore.h"
#include "ping/EchoCycle.h"
#include "platform/icmp/SystemNetworkApi.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

class NullDisplay final : public ping::PingDisplay {
 public:
  void setCaption(const std::string& caption) override { benchmark::DoNotOptimize(caption.data()); }
  void setTrayPicture(ping::TrayPicture picture) override { benchmark::DoNotOptimize(picture); }
};

std::string scratch(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("velmora-bench-history-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

void runTicks(benchmark::State& state, bool recording, bool gateway = false) {
  platform::icmp::SystemNetworkApi network;
  ping::TextPingFields fields;
  fields.text1 = "127.0.0.1";
  NullDisplay display;
  ping::EchoCycle cycle(network, fields, display, [] {});
  cycle.load();
  app::InsightSettings settings;
  settings.historyPath = scratch(recording ? "tick-on.sqlite3" : "tick-off.sqlite3");
  settings.recordHistory = recording;
  settings.probeGateway = gateway;
  // Loopback stands in for the gateway: the cost is the thread's, not the
  // network's.
  settings.findGateway = [] { return std::optional<std::uint32_t>(htonl(INADDR_LOOPBACK)); };
  app::ProbeInsight insight(settings);
  if (recording) cycle.setProbeObserver(&insight);
  for (auto _ : state) {
    cycle.tick();
    while (cycle.echoWaiting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (recording) insight.historyWriter()->flush();
  }
}

void BM_TickOverLoopbackRecordingOff(benchmark::State& state) { runTicks(state, false); }
BENCHMARK(BM_TickOverLoopbackRecordingOff)->MeasureProcessCPUTime()->Iterations(3000);

void BM_TickOverLoopbackRecordingOn(benchmark::State& state) { runTicks(state, true); }
BENCHMARK(BM_TickOverLoopbackRecordingOn)->MeasureProcessCPUTime()->Iterations(3000);

// Recording on and the gateway echoed beside each tick (both probes
// recorded), as the program runs by default.
void BM_TickOverLoopbackRecordingAndGatewayOn(benchmark::State& state) { runTicks(state, true, true); }
BENCHMARK(BM_TickOverLoopbackRecordingAndGatewayOn)->MeasureProcessCPUTime()->Iterations(3000);

// Thirty days at one probe a second, as the program would have written
// them: mostly replies of 5 to 60 ms, one in a hundred lost.
const std::string& monthOfProbes() {
  static const std::string path = [] {
    const std::string p = scratch("month.sqlite3");
    history::StoreResult result;
    auto store = history::HistoryStore::open(p, history::HistoryStore::Mode::ReadWrite, result);
    std::mt19937 random(3);
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::int64_t count = 30LL * 24 * 3600;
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
    return p;
  }();
  return path;
}

void BM_HistoryStatsThirtyDays(benchmark::State& state) {
  const std::string& db = monthOfProbes();
  double childCpuSeconds = 0;
  for (auto _ : state) {
    pid_t pid;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {VELMORA_HISTORY_TOOL, "--db", db.c_str(), "stats", "--since", "30d", nullptr};
    posix_spawn(&pid, VELMORA_HISTORY_TOOL, &actions, nullptr, const_cast<char**>(argv), environ);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    childCpuSeconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) state.SkipWithError("velmora-history failed");
  }
  // The machine may be shared: the tool's own CPU time says what it costs.
  state.counters["tool_cpu_ms"] = 1000 * childCpuSeconds / static_cast<double>(state.iterations());
  state.counters["rows"] = 30.0 * 24 * 3600;
  state.counters["MB_per_million_probes"] =
      static_cast<double>(std::filesystem::file_size(db)) / 1e6 / (30.0 * 24 * 3600 / 1e6);
  // Of which the minute and hour summaries.
  sqlite3* connection = nullptr;
  sqlite3_open_v2(db.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  double summaryBytes = 0;
  if (sqlite3_prepare_v2(connection,
                         "SELECT sum(pgsize) FROM dbstat WHERE name IN ('probe_minute', 'probe_rtt_hour')", -1, &s,
                         nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW)
    summaryBytes = sqlite3_column_double(s, 0);
  sqlite3_finalize(s);
  sqlite3_close(connection);
  state.counters["summary_MB_per_million_probes"] = summaryBytes / 1e6 / (30.0 * 24 * 3600 / 1e6);
}
BENCHMARK(BM_HistoryStatsThirtyDays)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The statistics as the tool worked them out before the summaries: every
// probe of the month read and added one by one. The reference for the two
// below, in the same run.
void BM_ProbeByProbeStatisticsThirtyDays(benchmark::State& state) {
  history::StoreResult result;
  auto store = history::HistoryStore::open(monthOfProbes(), history::HistoryStore::Mode::ReadOnly, result);
  history::HistoryStore::Query query;
  query.sinceUtcMs = 1;
  for (auto _ : state) {
    insight::StatisticsAccumulator accumulator;
    store->readOutcomes(query, [&](std::int64_t, bool received, std::int64_t rttUs) {
      accumulator.add({0, 0, received, static_cast<double>(rttUs) / 1000.0});
    });
    benchmark::DoNotOptimize(accumulator.finish());
  }
}
BENCHMARK(BM_ProbeByProbeStatisticsThirtyDays)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same figures from the minute and hour summaries.
void BM_SummaryStatisticsThirtyDays(benchmark::State& state) {
  history::StoreResult result;
  auto store = history::HistoryStore::open(monthOfProbes(), history::HistoryStore::Mode::ReadOnly, result);
  history::HistoryStore::Query query;
  query.sinceUtcMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count() - 30LL * 24 * 3600 * 1000;
  for (auto _ : state) {
    insight::ProbeStatistics statistics;
    store->statistics(query, statistics);
    benchmark::DoNotOptimize(statistics);
  }
}
BENCHMARK(BM_SummaryStatisticsThirtyDays)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Reference: the same rows read through SQLite with nothing computed.
void BM_BareSqliteReadThirtyDays(benchmark::State& state) {
  const std::string& db = monthOfProbes();
  for (auto _ : state) {
    sqlite3* connection = nullptr;
    sqlite3_open_v2(db.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(connection, "SELECT at_ms, status, rtt_us FROM probe", -1, &s, nullptr);
    std::int64_t sum = 0;
    while (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_int64(s, 2);
    benchmark::DoNotOptimize(sum);
    sqlite3_finalize(s);
    sqlite3_close(connection);
  }
}
BENCHMARK(BM_BareSqliteReadThirtyDays)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("velmora-bench-history-" + std::to_string(getpid())),
                              ignored);
  return 0;
}
