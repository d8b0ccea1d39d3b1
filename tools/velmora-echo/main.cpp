// velmora-echo: runs the program's real echo cycle against a target from the
// command line and prints what the overlay and the tray would show; several
// targets are probed side by side.
#include "EchoToolArguments.h"
#include "EchoToolReport.h"
#include "SeveralTargetsEcho.h"

#include "app/program/TerminationSignals.h"
#include "insight/ProbeClock.h"
#include "insight/ProbeStatistics.h"
#include "insight/RoundTripText.h"
#include "ping/EchoCycle.h"
#include "ping/PingTimer.h"
#include "platform/icmp/CapabilityDrop.h"
#include "platform/icmp/IpStatus.h"
#include "platform/icmp/SystemNetworkApi.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>

namespace {

// Collects what one tick shows; the caption persists like the overlay's.
class PrintedDisplay final : public ping::PingDisplay {
 public:
  void setCaption(const std::string& caption) override { caption_ = caption; }
  void setTrayPicture(ping::TrayPicture picture) override { picture_ = picture; }

  void beginTick() { picture_.reset(); }
  void printTick() const {
    std::printf("%s\t%s\n", caption_.c_str(),
                picture_ ? ping::trayPictureName(*picture_) : "unchanged");
    std::fflush(stdout);
  }
  const std::string& caption() const { return caption_; }

 private:
  std::string caption_;
  std::optional<ping::TrayPicture> picture_;
};

// Every probe's outcome: counted for the summary, and printed as JSON when
// asked.
class ProbeTally final : public ping::ProbeObserver {
 public:
  explicit ProbeTally(bool json) : json_(json) {}

  void probeFinished(const ping::ProbeOutcome& outcome) override {
    ++probes_;
    const bool received = outcome.status == platform::icmp::IP_SUCCESS && outcome.roundTripMs;
    // A failure status is an answer, just not a reply; ping counts those
    // apart from the silent losses.
    if (!received && outcome.status != platform::icmp::IP_REQ_TIMED_OUT) ++errors_;
    const auto roundTrip = echo_tool::measuredRoundTrip(outcome);
    statistics_.add(insight::sampleNow(received, received && roundTrip ? insight::roundTripMilliseconds(*roundTrip) : 0));
    if (!json_) return;
    const auto utcMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    std::printf("%s\n", echo_tool::probeJson(outcome, utcMs).c_str());
    std::fflush(stdout);
  }

  std::size_t probes() const { return probes_; }
  std::size_t errors() const { return errors_; }
  insight::ProbeStatistics finish() { return statistics_.finish(); }

 private:
  bool json_;
  std::size_t probes_ = 0;
  std::size_t errors_ = 0;
  insight::StatisticsAccumulator statistics_;
};

}  // namespace

int main(int argc, char* argv[]) {
  // As the program: raw sockets come from velmora-icmp-helper, this process
  // holds no capability.
  platform::icmp::dropAllCapabilities();
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const auto arguments = echo_tool::parseEchoToolArguments(args, error);
  if (!arguments) {
    std::fprintf(stderr, "velmora-echo: %s\n%s", error.c_str(), echo_tool::kEchoToolUsage);
    return 2;
  }
  if (arguments->help) {
    std::fputs(echo_tool::kEchoToolUsage, stdout);
    return 0;
  }
  if (arguments->version) {
    std::printf("velmora-echo (Velmora) %s\n", VELMORA_VERSION);
    return 0;
  }

  if (arguments->targets.size() > 1) {
    // Several targets share the engine's sockets and one poll loop; the
    // overlay's blocking cycle is for one.
    platform::icmp::SystemNetworkApi network;
    return echo_tool::runSeveralTargets(network, *arguments, app::installTerminationSignalSocket());
  }

  QCoreApplication application(argc, argv);
  platform::icmp::SystemNetworkApi network;
  ping::TextPingFields fields;
  fields.text1 = arguments->targets.front();
  fields.text3 = arguments->bytes;
  fields.text4 = arguments->ttl;
  fields.text5 = arguments->timeout;
  PrintedDisplay display;
  ping::EchoCycle cycle(network, fields, display);
  cycle.setProbeChoice(arguments->probe);
  // -q prints neither the tick lines nor the JSON objects, only the summary.
  ProbeTally tally(arguments->json && !arguments->quiet);
  cycle.setProbeObserver(&tally);
  cycle.setAddressFamily(arguments->family);
  ping::PingTimer timer;

  bool stopping = false;
  const auto stop = [&] {
    stopping = true;
    timer.setEnabled(false);
    QCoreApplication::quit();
  };
  // SIGINT and SIGTERM end the run from the event loop, also while an echo
  // is out: that echo is given up, not counted.
  const int signalSocket = app::installTerminationSignalSocket();
  if (signalSocket >= 0) {
    auto* notifier = new QSocketNotifier(signalSocket, QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [&, signalSocket] {
      char byte = 0;
      [[maybe_unused]] const ssize_t n = ::read(signalSocket, &byte, 1);
      stop();
      cycle.abandonWaitingEcho();
    });
  }

  std::int64_t ticks = 0;
  std::optional<std::chrono::steady_clock::time_point> firstTick;
  std::size_t probesBefore = 0;
  QObject::connect(&timer, &ping::PingTimer::Timer, [&] {
    if (stopping) return;
    if (!firstTick) firstTick = std::chrono::steady_clock::now();
    display.beginTick();
    probesBefore = tally.probes();
    cycle.tick();
  });
  // A tick's line once its echo is over (a tick skipped meanwhile has none).
  cycle.onTickFinished([&] {
    if (stopping) return;  // ended while the echo was out
    if (!arguments->json) {
      if (!arguments->quiet) display.printTick();
    } else if (tally.probes() == probesBefore) {
      // Nothing was sent (the target did not resolve, ...): no JSON
      // object, but the user hears why.
      std::fprintf(stderr, "velmora-echo: %s\n", display.caption().c_str());
    }
    if (arguments->count > 0 && ++ticks >= arguments->count) stop();
  });

  // As the overlay loads: Winsock up, then the timer at 250 ms, then the
  // period, so the first tick comes one full period later.
  cycle.load();
  timer.setInterval(250);
  timer.setEnabled(true);
  timer.setInterval(arguments->intervalMs);
  const int exitCode = QCoreApplication::exec();

  const std::int64_t elapsedMs =
      firstTick ? std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *firstTick)
                      .count()
                : 0;
  // With --json, standard output stays one JSON object per line.
  std::FILE* summaryTo = arguments->json ? stderr : stdout;
  std::fprintf(summaryTo, "\n%s",
               echo_tool::summaryText(arguments->targets.front(), tally.finish(), tally.errors(), elapsedMs).c_str());
  std::fflush(summaryTo);
  return exitCode;
}
