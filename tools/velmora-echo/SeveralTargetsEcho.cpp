#include "SeveralTargetsEcho.h"

#include "EchoToolReport.h"

#include "core/Numbers.h"
#include "core/Text.h"
#include "insight/ProbeClock.h"
#include "insight/ProbeStatistics.h"
#include "insight/RoundTripText.h"
#include "platform/icmp/Family.h"
#include "platform/icmp/IpStatus.h"
#include "platform/icmp/PermissionHint.h"
#include "platform/icmp/ProbeEngine.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace echo_tool {
namespace {

using Clock = std::chrono::steady_clock;
using platform::icmp::IpAddress;
using platform::icmp::ProbeAnswer;
using platform::icmp::ProbeEngine;

// The echo cycle's limit: a longer payload is never sent.
constexpr std::int32_t kLargestRequest = 32767;
constexpr std::uint16_t kFallbackPort = 443;
constexpr std::uint16_t kSecondFallbackPort = 80;

// The settings window's texts, read once as the echo cycle reads them.
struct EchoSettings {
  std::size_t payloadBytes = 0;
  std::uint8_t ttl = 0;  // 0: the system's default
  std::chrono::milliseconds timeout{0};
};

std::optional<EchoSettings> readEchoTexts(const EchoToolArguments& arguments, std::string& error) {
  EchoSettings settings;
  // A negative or unreadable size leaves the cycle's payload as it starts:
  // empty. A size past the largest request the cycle never sends, so with
  // several targets, which have no tick to show that on, it is refused.
  const auto size = core::toLong(core::leadingNumber(arguments.bytes));
  if (size && *size > kLargestRequest) {
    error = "--bytes " + arguments.bytes + " is past the largest echo, 32767";
    return std::nullopt;
  }
  if (size && *size > 0) settings.payloadBytes = static_cast<std::size_t>(*size);
  settings.ttl = core::toByte(core::trimBlanks(arguments.ttl)).value_or(0);
  const auto timeout = core::toLong(arguments.timeout);
  if (!timeout || *timeout < 0) {
    error = "--timeout wants milliseconds from 0 to 2147483647, not \"" + arguments.timeout + "\"";
    return std::nullopt;
  }
  settings.timeout = std::chrono::milliseconds(*timeout);
  return settings;
}

struct Target {
  std::string text;  // as sent to the resolver (trimmed)
  IpAddress address;
  Clock::time_point due;
  std::int64_t sent = 0;
  std::uint16_t fallbackPort = kFallbackPort;
  insight::StatisticsAccumulator statistics;
  std::size_t received = 0;
};

// The program's rule for a name's family: IPv4 when it has an IPv4
// address, IPv6 otherwise, unless -4 or -6 says which.
std::optional<IpAddress> resolve(platform::icmp::SystemNetworkApi& network, const std::string& text,
                                 ping::AddressFamily family) {
  if (family != ping::AddressFamily::Inet6)
    if (const auto entry = network.gethostbyname(text.c_str()); entry && !entry->h_addr_list.empty()) {
      std::uint32_t value = 0;
      std::copy_n(entry->h_addr_list.front().data(), 4, reinterpret_cast<std::uint8_t*>(&value));
      return IpAddress::inet(value);
    }
  if (family != ping::AddressFamily::Inet) {
    std::vector<platform::icmp::SockaddrIn6> addresses;
    if (network.getaddrinfo(text.c_str(), addresses) == 0 && !addresses.empty())
      return IpAddress::inet6(addresses.front());
  }
  return std::nullopt;
}

std::int64_t utcNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class Run {
 public:
  Run(ProbeEngine& engine, const EchoToolArguments& arguments, const EchoSettings& settings)
      : engine_(engine), arguments_(arguments), settings_(settings) {}

  void add(std::string text, const IpAddress& address) {
    auto target = std::make_unique<Target>();
    target->text = std::move(text);
    target->address = address;
    targets_.push_back(std::move(target));
  }

  void run(int stopFd) {
    // Target i of n is first due i/n of an interval after the start: the
    // probes of a round are spread over it, as the program spreads its
    // targets' probes.
    const Clock::time_point start = Clock::now();
    const auto interval = std::chrono::milliseconds(arguments_.intervalMs);
    const auto n = static_cast<long>(targets_.size());
    for (long i = 0; i < n; ++i) targets_[static_cast<std::size_t>(i)]->due = start + interval * i / n;

    while (!stopped_) {
      Clock::time_point now = Clock::now();
      std::optional<Clock::time_point> next = engine_.nextDeadline();
      bool allSent = true;
      for (const auto& target : targets_) {
        if (finishedSending(*target)) continue;
        if (target->due <= now) {
          send(*target);
          // The next a period after this one was due, so a late loop does
          // not shift the schedule; one a whole period behind starts afresh.
          target->due += interval;
          if (target->due <= now) target->due = now + interval;
        }
        if (finishedSending(*target)) continue;
        allSent = false;
        if (!next || target->due < *next) next = target->due;
      }
      if (allSent && engine_.inFlight() == 0) break;
      // Probes just submitted may be answered already (a send refused by
      // our own stack): they count as due at once.
      if (const auto engineNext = engine_.nextDeadline(); engineNext && (!next || *engineNext < *next))
        next = engineNext;
      wait(next, stopFd);
    }
    // Stopped by a signal: what is still in flight is given up, not counted.
  }

  // Every line printed, the summary per target, and the exit status.
  int finish(bool anyUnresolved) {
    std::size_t width = 0;
    for (const auto& target : targets_) width = std::max(width, target->text.size());
    std::FILE* to = arguments_.json ? stderr : stdout;
    std::fputs("\n", to);
    bool allReplied = true;
    for (const auto& target : targets_) {
      std::fprintf(to, "%s\n", hostSummaryLine(target->text, width, target->statistics.finish()).c_str());
      if (target->received == 0) allReplied = false;
    }
    std::fflush(to);
    if (anyUnresolved) return 2;
    return allReplied ? 0 : 1;
  }

 private:
  bool finishedSending(const Target& target) const {
    return arguments_.count > 0 && target.sent >= arguments_.count;
  }

  void send(Target& target) {
    ++target.sent;
    platform::icmp::ProbeRequest request;
    request.destination = target.address;
    request.timeout = settings_.timeout;
    request.ttl = settings_.ttl;
    bool tcp = arguments_.probe.kind == ping::ProbeChoice::Kind::Tcp;
    std::uint16_t port = arguments_.probe.port;
    const auto& family = platform::icmp::Family::of(target.address);
    if (!tcp) {
      const auto channel = engine_.openEchoChannel(family);
      if (channel.kind == platform::icmp::SocketKind::None) {
        if (arguments_.probe.kind == ping::ProbeChoice::Kind::Auto) {
          tcp = true;
          port = target.fallbackPort;
          announceFallback();
        } else {
          platform::icmp::printSocketPermissionHintOnce(channel.datagramError, channel.rawError);
        }
      }
    }
    if (tcp) {
      request.kind = platform::icmp::ProbeKind::TcpConnect;
      request.port = port;
    } else {
      // Blanks, as the cycle sends them.
      request.data.assign(settings_.payloadBytes, ' ');
    }
    const std::string method = ping::methodName(tcp, port);
    Target* probed = &target;
    engine_.submit(std::move(request), [this, probed, tcp, method](const ProbeAnswer& answer) {
      if (tcp && arguments_.probe.kind == ping::ProbeChoice::Kind::Auto && !answer.answered)
        probed->fallbackPort = probed->fallbackPort == kFallbackPort ? kSecondFallbackPort : kFallbackPort;
      report(*probed, answer, method);
    });
  }

  void report(Target& target, const ProbeAnswer& answer, const std::string& method) {
    ping::ProbeOutcome outcome;
    outcome.target = target.text;
    outcome.addressText = target.address.text();
    outcome.method = method;
    outcome.status = answer.answered ? answer.status : platform::icmp::IP_REQ_TIMED_OUT;
    const bool received = outcome.status == platform::icmp::IP_SUCCESS;
    if (received) {
      outcome.roundTrip = answer.roundTrip;
      // The caption's whole milliseconds, the fraction dropped as the reply
      // record has it.
      outcome.roundTripMs =
          static_cast<std::int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(answer.roundTrip).count());
      ++target.received;
    }
    target.statistics.add(
        insight::sampleNow(received, received ? insight::roundTripMilliseconds(answer.roundTrip) : 0));
    if (arguments_.quiet) return;
    if (arguments_.json) {
      std::printf("%s\n", probeJson(outcome, utcNowMs()).c_str());
    } else {
      const ShownProbe shown = shownProbe(outcome.status, outcome.roundTripMs.value_or(0), thresholds_);
      std::printf("%s\t%s\t%s\n", target.text.c_str(), shown.caption.c_str(), ping::trayPictureName(shown.picture));
    }
    std::fflush(stdout);
  }

  void announceFallback() {
    if (fallbackAnnounced_) return;
    fallbackAnnounced_ = true;
    std::fputs("velmora-echo: no ICMP socket may be opened; round trips are timed as TCP connects to port 443\n"
               "velmora-echo: (port 80 while 443 does not answer); a refused connection counts as a reply\n",
               stderr);
  }

  void wait(std::optional<Clock::time_point> until, int stopFd) {
    std::vector<pollfd> watched = engine_.fds();
    if (stopFd >= 0) watched.push_back({stopFd, POLLIN, 0});
    timespec slice{};
    timespec* timeout = nullptr;
    if (until) {
      const auto waitNs = std::max<std::int64_t>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(*until - Clock::now()).count(), 0);
      slice = {static_cast<time_t>(waitNs / 1'000'000'000), static_cast<long>(waitNs % 1'000'000'000)};
      timeout = &slice;
    }
    const int ready = ::ppoll(watched.data(), watched.size(), timeout, nullptr);
    if (ready > 0) {
      for (const pollfd& entry : watched) {
        if (entry.revents == 0) continue;
        if (entry.fd == stopFd) {
          char byte = 0;
          [[maybe_unused]] const ssize_t got = ::read(stopFd, &byte, 1);
          stopped_ = true;
          return;
        }
        // Answers first: one that came in time is not turned into a timeout.
        engine_.onReady(entry.fd);
      }
    }
    engine_.onDeadline(Clock::now());
  }

  ProbeEngine& engine_;
  const EchoToolArguments& arguments_;
  EchoSettings settings_;
  ping::LatencyThresholds thresholds_;
  std::vector<std::unique_ptr<Target>> targets_;
  bool stopped_ = false;
  bool fallbackAnnounced_ = false;
};

}  // namespace

int runSeveralTargets(platform::icmp::SystemNetworkApi& network, const EchoToolArguments& arguments, int stopFd) {
  std::string error;
  const auto settings = readEchoTexts(arguments, error);
  if (!settings) {
    std::fprintf(stderr, "velmora-echo: %s\n", error.c_str());
    return 2;
  }
  ProbeEngine* engine = network.probeEngine();
  Run run(*engine, arguments, *settings);
  // Held for the run, as the program holds its start-up.
  platform::icmp::WsaData data;
  network.WSAStartup(0x0202, data);
  bool anyUnresolved = false;
  bool anyResolved = false;
  for (const std::string& typed : arguments.targets) {
    const std::string text = core::trimBlanks(typed);
    const auto address = resolve(network, text, arguments.family);
    if (!address) {
      // Said now, once; the others are probed all the same.
      std::fprintf(stderr, "velmora-echo: %s: Unable To Resolve Host\n", text.c_str());
      anyUnresolved = true;
      continue;
    }
    run.add(text, *address);
    anyResolved = true;
  }
  std::fflush(stderr);
  if (!anyResolved) return 2;
  run.run(stopFd);
  return run.finish(anyUnresolved);
}

}  // namespace echo_tool
