// What one tick of the echo cycle costs in CPU time, against loopback, next
// to a bare echo on a socket of the same kind (the least any echo can cost)
// and the cycle's own bookkeeping over a network that answers at once.
// It needs ping sockets (net.ipv4.ping_group_range): raw ICMP goes through
// the helper, whose rate limit a benchmark's loop would measure instead.
#include "ping/EchoCycle.h"
#include "platform/icmp/EchoSocket.h"
#include "platform/icmp/SystemNetworkApi.h"

#include <arpa/inet.h>

#include <benchmark/benchmark.h>

#include <array>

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
  ping::EchoCycle cycle(network, fields, display, [] {}, [] {});
  cycle.load();
  for (auto _ : state) cycle.tick();
}

void BM_TickOverLoopback(benchmark::State& state) {
  SystemNetworkApi network;
  runTicks(state, network);
}
BENCHMARK(BM_TickOverLoopback);

// Reference: open a socket, echo once, close; no lookup, no cycle.
void BM_BareEchoOverLoopback(benchmark::State& state) {
  const std::array<std::uint8_t, 32> payload{};
  for (auto _ : state) {
    EchoSocket socket = EchoSocket::open(SocketPreference::Automatic);
    if (socket.kind() == SocketKind::None) {
      state.SkipWithError("no ICMP socket allowed");
      break;
    }
    benchmark::DoNotOptimize(socket.echo(inet_addr("127.0.0.1"), payload, 64, 1000, {}));
  }
}
BENCHMARK(BM_BareEchoOverLoopback);

void BM_TickBookkeepingOnly(benchmark::State& state) {
  InstantNetwork network;
  runTicks(state, network);
}
BENCHMARK(BM_TickBookkeepingOnly);

}  // namespace

BENCHMARK_MAIN();
