// What watching a path costs, against the target VELMORA_PATH_TARGET (an
// IPv4 address; bench/path/measure-path builds the routers and runs this in
// the client's namespace): the CPU time of one round over every hop of the
// path against that of one echo to the target, and how long finding the
// path takes, in periods. Needs ping sockets.
#include "path/PathProber.h"
#include "platform/icmp/PollEngine.h"
#include "platform/icmp/ProbeEngine.h"

#include <arpa/inet.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

using namespace platform::icmp;
using Clock = ProbeEngine::Clock;

// This process's CPU time in user mode. In namespaces the kernel forwards a
// probe through every router on the sender's own CPU time, so a probe to a
// far hop costs more system time than it would on a real network; the user
// time is ours alone.
double userSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
}

IpAddress target() {
  const char* text = std::getenv("VELMORA_PATH_TARGET");
  return IpAddress::inet(inet_addr(text ? text : "127.0.0.1"));
}

// One echo to the target, sent and answered: the reference.
void BM_OneEchoToTarget(benchmark::State& state) {
  ProbeEngine engine(SocketPreference::DatagramOnly);
  ProbeRequest request;
  request.destination = target();
  request.data.assign(36, 0);
  request.timeout = std::chrono::milliseconds(1000);
  const double userBefore = userSeconds();
  for (auto _ : state) {
    bool done = false;
    engine.submit(request, [&](const ProbeAnswer& answer) {
      done = true;
      benchmark::DoNotOptimize(answer.roundTrip);
    });
    while (!done) pollEngine(engine, Clock::now() + std::chrono::seconds(1));
  }
  state.counters["user_ns"] = (userSeconds() - userBefore) * 1e9 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OneEchoToTarget)->UseRealTime()->MeasureProcessCPUTime();

// One round of the prober over every hop, its bookkeeping included; the
// period is short so the round's spreading adds no idle time to wait out.
void BM_OneRoundOverThePath(benchmark::State& state) {
  ProbeEngine engine(SocketPreference::DatagramOnly);
  path::PathProberConfig config;
  config.target = target();
  config.period = std::chrono::milliseconds(1);
  path::PathProber prober(engine, config);
  prober.start();
  const auto step = [&] {
    pollEngine(engine, prober.nextWake().value_or(Clock::now() + std::chrono::milliseconds(10)));
    prober.onTimer(Clock::now());
  };
  while (prober.roundsDone() < 3) step();
  state.counters["hops"] = static_cast<double>(prober.figures().size());
  const double userBefore = userSeconds();
  for (auto _ : state) {
    const std::size_t until = prober.roundsDone() + 1;
    while (prober.roundsDone() < until) step();
  }
  state.counters["user_ns"] = (userSeconds() - userBefore) * 1e9 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OneRoundOverThePath)->UseRealTime()->MeasureProcessCPUTime();

// From start to the path found, in periods of one second.
void BM_DiscoveryInPeriods(benchmark::State& state) {
  double periods = 0;
  for (auto _ : state) {
    ProbeEngine engine(SocketPreference::DatagramOnly);
    path::PathProberConfig config;
    config.target = target();
    config.period = std::chrono::milliseconds(1000);
    path::PathProber prober(engine, config);
    const auto started = Clock::now();
    prober.start(started);
    while (!prober.discovered()) {
      pollEngine(engine, prober.nextWake().value_or(Clock::now() + std::chrono::milliseconds(10)));
      prober.onTimer(Clock::now());
    }
    periods = std::chrono::duration<double>(Clock::now() - started) / config.period;
    state.counters["hops"] = static_cast<double>(prober.figures().size());
  }
  state.counters["periods"] = periods;
}
BENCHMARK(BM_DiscoveryInPeriods)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
