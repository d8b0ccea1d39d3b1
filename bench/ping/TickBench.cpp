// What one tick of the echo cycle costs in CPU time, against loopback, next
// to a bare echo on a socket of the same kind (the least any echo can cost)
// and the cycle's own bookkeeping over a network that answers at once; what
// an echo costs with a hundred in flight on one engine; and the median
// loopback round trip the engine measures (bench/ping/compare-engine sets
// it beside iputils ping's).
// It needs ping sockets (net.ipv4.ping_group_range): raw ICMP goes through
// the helper, whose rate limit a benchmark's loop would measure instead.
#include "ping/EchoCycle.h"
#include "platform/icmp/PollEngine.h"
#include "platform/icmp/ProbeEngine.h"
#include "platform/icmp/SystemNetworkApi.h"

#include <arpa/inet.h>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace platform::icmp;

class NullDisplay final : public ping::PingDisplay {
 public:
  void setCaption(const std::string& caption) override { benchmark::DoNotOptimize(caption.data()); }
  void setTrayPicture(ping::TrayPicture picture) override { benchmark::DoNotOptimize(picture); }
};

// Answers every call at once with a 5 ms success.
class InstantNetwork final : public NetworkApi {
 public:
  int WSAStartup(std::uint16_t, WsaData& data) override {
    data = WsaData{};
    data.wVersion = 0x0101;
    data.iMaxSockets = 32767;
    return 0;
  }
  int WSACleanup() override { return 0; }
  std::optional<HostEntry> gethostbyname(const char*) override {
    return HostEntry{"loopback", {{127, 0, 0, 1}}};
  }
  int gethostname(char* buffer, int) override {
    buffer[0] = '\0';
    return 0;
  }
  IcmpHandle IcmpCreateFile() override { return 1; }
  std::uint32_t IcmpSendEcho(IcmpHandle, std::uint32_t, const void*, std::uint16_t,
                             const IpOptionInformation*, void* reply, std::uint32_t,
                             std::uint32_t) override {
    auto* area = static_cast<std::uint8_t*>(reply);
    writeLe32(area + echo_reply::Status, 0);
    writeLe32(area + echo_reply::RoundTripTime, 5);
    return 1;
  }
  bool IcmpCloseHandle(IcmpHandle) override { return true; }
};

void runTicks(benchmark::State& state, NetworkApi& network) {
  ping::TextPingFields fields;
  fields.text1 = "127.0.0.1";
  NullDisplay display;
  ping::EchoCycle cycle(network, fields, display, [] {});
  cycle.load();
  for (auto _ : state) {
    cycle.tick();
    // The answer finishes the tick from the event loop, as in the program.
    while (cycle.echoWaiting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

void BM_TickOverLoopback(benchmark::State& state) {
  SystemNetworkApi network;
  runTicks(state, network);
}
BENCHMARK(BM_TickOverLoopback);

// Reference: open a socket, echo once, close; no lookup, no cycle.
void BM_BareEchoOverLoopback(benchmark::State& state) {
  for (auto _ : state) {
    ProbeEngine engine(SocketPreference::Automatic);
    if (engine.openEchoChannel(Family::inet()).kind == SocketKind::None) {
      state.SkipWithError("no ICMP socket allowed");
      break;
    }
    ProbeRequest request;
    request.destination = IpAddress::inet(inet_addr("127.0.0.1"));
    request.ttl = 64;
    request.data.assign(32, 0);
    request.timeout = std::chrono::milliseconds(1000);
    bool done = false;
    engine.submit(request, [&](const ProbeAnswer& answer) {
      benchmark::DoNotOptimize(answer.roundTrip);
      done = true;
    });
    while (!done) pollEngine(engine, ProbeEngine::Clock::now() + std::chrono::seconds(1));
  }
}
BENCHMARK(BM_BareEchoOverLoopback);

ProbeRequest loopbackEcho() {
  ProbeRequest request;
  request.destination = IpAddress::inet(inet_addr("127.0.0.1"));
  request.data.assign(32, ' ');
  request.timeout = std::chrono::milliseconds(1000);
  return request;
}

// A hundred echoes out at once on one engine, answered by the loopback:
// CPU time per echo, against the bare echo above.
void BM_HundredInFlightOverLoopback(benchmark::State& state) {
  constexpr int kInFlight = 100;
  ProbeEngine engine(SocketPreference::DatagramOnly);
  if (engine.openEchoChannel(Family::inet()).kind == SocketKind::None) {
    state.SkipWithError("no ICMP socket allowed");
    return;
  }
  std::int64_t lost = 0;
  for (auto _ : state) {
    for (int i = 0; i < kInFlight; ++i)
      engine.submit(loopbackEcho(), [&lost](const ProbeAnswer& answer) { lost += answer.answered ? 0 : 1; });
    while (engine.inFlight() > 0) pollEngine(engine, ProbeEngine::Clock::now() + std::chrono::seconds(1));
  }
  state.SetItemsProcessed(state.iterations() * kInFlight);
  state.counters["lost"] = static_cast<double>(lost);
}
BENCHMARK(BM_HundredInFlightOverLoopback);

// The median of 100 loopback round trips as the engine measures them, one
// echo every 10 ms (as the comparison runs iputils ping), in microseconds.
void BM_LoopbackRoundTripMedian(benchmark::State& state) {
  constexpr int kEchoes = 100;
  ProbeEngine engine(SocketPreference::DatagramOnly);
  if (engine.openEchoChannel(Family::inet()).kind == SocketKind::None) {
    state.SkipWithError("no ICMP socket allowed");
    return;
  }
  std::vector<std::int64_t> times;
  for (auto _ : state) {
    times.clear();
    for (int i = 0; i < kEchoes; ++i) {
      bool done = false;
      engine.submit(loopbackEcho(), [&](const ProbeAnswer& answer) {
        if (answer.answered) times.push_back(answer.roundTrip.count());
        done = true;
      });
      while (!done) pollEngine(engine, ProbeEngine::Clock::now() + std::chrono::seconds(1));
      // ping's pace in the comparison (-i 0.01), so both meet an idle host.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (times.empty()) return;
  std::sort(times.begin(), times.end());
  state.counters["median_us"] = static_cast<double>(times[times.size() / 2]);
}
BENCHMARK(BM_LoopbackRoundTripMedian)->Iterations(1);

void BM_TickBookkeepingOnly(benchmark::State& state) {
  InstantNetwork network;
  runTicks(state, network);
}
BENCHMARK(BM_TickBookkeepingOnly);

}  // namespace

int main(int argc, char** argv) {
  // The cycle's echoes are answered through the event loop.
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
