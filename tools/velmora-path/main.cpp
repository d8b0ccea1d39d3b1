// velmora-path: finds the hops to a target and probes them round after
// round, printing mtr's table (live on a terminal, or once with --report or
// --json) and the reading of the path in words.
#include "PathToolArguments.h"

#include "insight/path/PathReport.h"
#include "path/PathProber.h"
#include "platform/icmp/BrokerRateLimit.h"
#include "platform/icmp/CapabilityDrop.h"
#include "platform/icmp/IcmpBrokerClient.h"
#include "platform/icmp/PollEngine.h"
#include "platform/icmp/ProbeEngine.h"

#include <netdb.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t interrupted = 0;
void onSignal(int) { interrupted = 1; }

// The target's address in the family asked for; a name with both families
// is probed over IPv4, as the program pings it.
std::optional<platform::icmp::IpAddress> resolve(const std::string& target, path_tool::Family family) {
  addrinfo hints{};
  hints.ai_family = family == path_tool::Family::Inet    ? AF_INET
                    : family == path_tool::Family::Inet6 ? AF_INET6
                                                         : AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(target.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
  std::optional<platform::icmp::IpAddress> chosen;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    sockaddr_storage address{};
    std::memcpy(&address, a->ai_addr, std::min<std::size_t>(a->ai_addrlen, sizeof address));
    const auto candidate = platform::icmp::IpAddress::fromSockaddr(address);
    if (!chosen || (chosen->isInet6() && !candidate.isInet6())) chosen = candidate;
  }
  ::freeaddrinfo(found);
  return chosen;
}

std::string localHostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

void printVerdict(std::FILE* to, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::fprintf(to, "%s\n", line.c_str());
}

}  // namespace

int main(int argc, char* argv[]) {
  // Raw sockets come from velmora-icmp-helper; this process holds no capability.
  platform::icmp::dropAllCapabilities();
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const auto arguments = path_tool::parsePathToolArguments(args, error);
  if (!arguments) {
    std::fprintf(stderr, "velmora-path: %s\n%s", error.c_str(), path_tool::kPathToolUsage);
    return 2;
  }
  if (arguments->help) {
    std::fputs(path_tool::kPathToolUsage, stdout);
    return 0;
  }
  if (arguments->version) {
    std::printf("velmora-path (Velmora) %s\n", VELMORA_VERSION);
    return 0;
  }
  const auto target = resolve(arguments->target, arguments->family);
  if (!target) {
    std::fprintf(stderr, "velmora-path: %s: cannot resolve the name\n", arguments->target.c_str());
    return 1;
  }

  platform::icmp::IcmpBrokerClient broker;
  platform::icmp::ProbeEngine engine(platform::icmp::SocketPreference::Automatic, &broker);
  path::PathProberConfig config;
  config.target = *target;
  config.period = std::chrono::milliseconds(arguments->intervalMs);
  // An answer later than two periods (at most five seconds) counts as lost,
  // so a slow round does not pile up behind the next ones.
  config.timeout = std::chrono::milliseconds(std::clamp<std::int64_t>(2 * arguments->intervalMs, 1000, 5000));
  if (arguments->count > 0) config.windowRounds = static_cast<std::size_t>(arguments->count);
  const platform::icmp::SocketKind channel =
      arguments->udp ? platform::icmp::SocketKind::None
                     : engine.openEchoChannel(platform::icmp::Family::of(*target)).kind;
  const bool icmpUsable = channel != platform::icmp::SocketKind::None;
  // The helper lets a caller send one request per interval after a burst;
  // a round over a long path then takes longer than the period rather than
  // having probes refused.
  if (channel == platform::icmp::SocketKind::Raw)
    config.minimumSpacing = platform::icmp::broker::BrokerRateLimit::kInterval;
  config.kind = icmpUsable ? platform::icmp::ProbeKind::TtlLimitedEcho : platform::icmp::ProbeKind::Udp;
  if (!icmpUsable && !arguments->udp)
    std::fprintf(stderr, "velmora-path: no ICMP socket may be had here; probing with UDP, as tracepath does\n");

  struct sigaction action{};
  action.sa_handler = onSignal;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);

  const bool live = !arguments->report && !arguments->json;
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  const std::string host = localHostName();
  const auto started = std::time(nullptr);
  path::PathProber prober(engine, config);
  prober.setRoundDone([&] {
    if (!live) return;
    // On a terminal the table stays in place; into a pipe every round
    // follows the last.
    if (terminal) std::fputs("\033[H\033[2J", stdout);
    std::fputs(insight::path::pathReportText(host, started, prober.figures()).c_str(), stdout);
    printVerdict(stdout, prober.verdictText());
    if (!terminal) std::fputs("\n", stdout);
    std::fflush(stdout);
  });
  prober.start();
  using Clock = platform::icmp::ProbeEngine::Clock;
  while (!interrupted && (arguments->count == 0 || prober.roundsDone() < static_cast<std::size_t>(arguments->count))) {
    const auto wake = prober.nextWake();
    const auto until = std::min(wake.value_or(Clock::now() + std::chrono::seconds(1)),
                                Clock::now() + std::chrono::seconds(1));
    platform::icmp::pollEngine(engine, until);
    prober.onTimer(Clock::now());
  }

  if (arguments->report) {
    std::fputs(insight::path::pathReportText(host, started, prober.figures()).c_str(), stdout);
    printVerdict(stdout, prober.verdictText());
  } else if (arguments->json) {
    std::printf("%s\n", insight::path::pathReportJson(arguments->target, prober.figures(), prober.verdictText()).c_str());
  }
  std::fflush(stdout);
  return prober.discovered() ? 0 : 1;
}
