// velmora-agent: the headless prober. Probes the targets of its config file
// (or of its command line) on one probe engine and serves the figures at
// /metrics for Prometheus. One poll loop, no event library; SIGHUP re-reads
// the config, SIGTERM and SIGINT end it at once.
#include "agent/AgentCommandLine.h"
#include "agent/AgentRunner.h"
#include "platform/icmp/CapabilityDrop.h"
#include "platform/icmp/IcmpBrokerClient.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

void printProblems(const agent::AgentConfigReading& reading) {
  for (const agent::ConfigProblem& problem : reading.problems)
    std::fprintf(stderr, "velmora-agent: %s\n", problem.text().c_str());
}

// Blocks the signals the loop reads from a descriptor instead.
int signalDescriptor() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGHUP, SIGTERM, SIGINT}) sigaddset(&set, s);
  if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return -1;
  return ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

}  // namespace

int main(int argc, char* argv[]) {
  // Raw sockets come from velmora-icmp-helper; this process holds no
  // capability.
  platform::icmp::dropAllCapabilities();
  const agent::AgentCommandLine line = agent::parseAgentCommandLine({argv + 1, argv + argc});
  if (!line.errors.empty()) {
    for (const std::string& error : line.errors) std::fprintf(stderr, "velmora-agent: %s\n", error.c_str());
    std::fputs(agent::agentUsage().c_str(), stderr);
    return 2;
  }
  if (line.help) {
    std::fputs(agent::agentUsage().c_str(), stdout);
    return 0;
  }
  if (line.version) {
    std::printf("velmora-agent (Velmora) %s\n", VELMORA_VERSION);
    return 0;
  }
  const std::string defaultPath =
      agent::defaultAgentConfigPath(::geteuid() == 0, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  const agent::AgentConfigReading reading = agent::loadAgentConfig(line, defaultPath);
  if (!reading.ok()) {
    printProblems(reading);
    return 2;
  }

  const int signals = signalDescriptor();
  if (signals < 0) {
    std::perror("velmora-agent: signalfd");
    return 1;
  }
  platform::icmp::IcmpBrokerClient broker;
  agent::AgentRunner runner(reading.config, &broker);
  std::string error;
  if (!runner.listen(error)) {
    std::fprintf(stderr, "velmora-agent: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "velmora-agent: probing %zu target(s), metrics at http://%s/metrics\n",
               reading.config.targets.size(), history::listenAddressText(reading.config.listen).c_str());

  for (;;) {
    std::vector<pollfd> fds = runner.fds();
    fds.push_back({signals, POLLIN, 0});
    timespec wait{1, 0};
    if (const auto next = runner.nextDeadline()) {
      const auto ns = std::max<std::int64_t>(
          0, std::chrono::duration_cast<std::chrono::nanoseconds>(*next - agent::AgentRunner::Clock::now()).count());
      wait = {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    }
    if (::ppoll(fds.data(), fds.size(), &wait, nullptr) < 0 && errno != EINTR) {
      std::perror("velmora-agent: poll");
      return 1;
    }
    if (fds.back().revents & POLLIN) {
      signalfd_siginfo info{};
      while (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo != SIGHUP) return 0;
        // A config with mistakes is reported and the running one kept.
        const agent::AgentConfigReading again = agent::loadAgentConfig(line, defaultPath);
        if (!again.ok()) {
          printProblems(again);
          std::fprintf(stderr, "velmora-agent: configuration not reloaded\n");
          continue;
        }
        runner.reload(again.config);
        std::fprintf(stderr, "velmora-agent: reloaded, probing %zu target(s)\n", again.config.targets.size());
      }
    }
    fds.pop_back();
    for (const pollfd& entry : fds)
      if (entry.revents) runner.onReady(entry);
    runner.onDeadline();
  }
}
