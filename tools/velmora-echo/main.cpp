// velmora-echo: runs the program's real echo cycle against a target from the
// command line and prints what the overlay and the tray would show.
#include "EchoToolArguments.h"

#include "ping/EchoCycle.h"
#include "ping/PingTimer.h"
#include "platform/icmp/CapabilityDrop.h"
#include "platform/icmp/SystemNetworkApi.h"

#include <QCoreApplication>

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

 private:
  std::string caption_;
  std::optional<ping::TrayPicture> picture_;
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

  QCoreApplication application(argc, argv);
  const ping::MessagePump pump = ping::qtMessagePump();
  platform::icmp::SystemNetworkApi network(pump);
  ping::TextPingFields fields;
  fields.text1 = arguments->target;
  fields.text3 = arguments->bytes;
  fields.text4 = arguments->ttl;
  fields.text5 = arguments->timeout;
  PrintedDisplay display;
  ping::EchoCycle cycle(network, fields, display, pump);
  cycle.setAddressFamily(arguments->family);
  ping::PingTimer timer;

  std::int64_t ticks = 0;
  QObject::connect(&timer, &ping::PingTimer::Timer, [&] {
    display.beginTick();
    if (!cycle.tick()) return;
    display.printTick();
    if (arguments->count > 0 && ++ticks >= arguments->count) {
      timer.setEnabled(false);
      QCoreApplication::quit();
    }
  });

  // As the overlay loads: Winsock up, then the timer at 250 ms, then the
  // period, so the first tick comes one full period later.
  cycle.load();
  timer.setInterval(250);
  timer.setEnabled(true);
  timer.setInterval(arguments->intervalMs);
  return QCoreApplication::exec();
}
