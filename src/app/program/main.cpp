// Velmora's entry point: the application object, the system palette for
// system colours, and the program itself. A session end (SIGTERM, SIGINT or
// the session manager's quit) leaves through the ordinary shutdown path.
#include "app/store/ModMain.h"
#include "overlay/OverlayProgram.h"
#include "platform/syscolors/SystemColors.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Signals arrive on a socket pair so that the quit happens in the event
// loop, never inside the signal handler.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(signalPipe[1], &byte, 1);
}

void quitOnTerminationSignals(QApplication& app) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
    char byte;
    [[maybe_unused]] const ssize_t n = read(signalPipe[0], &byte, 1);
    QApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

QString readSetting(const QString& section, const QString& name) {
  return QString::fromStdString(app::ModMain::ReadSetting(section.toStdString(), name.toStdString()));
}

void writeSetting(const QString& section, const QString& name, const QString& data) {
  app::ModMain::WriteSetting(section.toStdString(), name.toStdString(), data.toStdString());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Velmora"));
  QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
  QApplication::setQuitOnLastWindowClosed(false);
  platform::installApplicationPaletteColors();
  quitOnTerminationSignals(app);

  overlay::OverlayProgram program(readSetting, writeSetting);
  program.start();
  return QApplication::exec();
}
