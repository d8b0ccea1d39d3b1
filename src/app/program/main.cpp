// Velmora's entry point: the application object, the system palette for
// system colours, and the settings window, whose load starts the program. A
// session end (SIGTERM, SIGINT or the session manager's quit) takes the
// shutdown path without the exit question. A start while another instance
// runs for this user and display shows that one's settings window instead.
#include "app/program/SingleInstance.h"
#include "app/settings/FrmMain.h"
#include "app/settings/TrayTooltipFollower.h"
#include "dialogs/qt/QtDialogRunner.h"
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

void endSessionOnTerminationSignals(QApplication& application, app::FrmMain& frmMain) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
  QObject::connect(notifier, &QSocketNotifier::activated, &application, [&frmMain] {
    char byte;
    [[maybe_unused]] const ssize_t n = read(signalPipe[0], &byte, 1);
    frmMain.Unload(app::UnloadMode::AppWindows);
    QApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Velmora"));
  QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
  QApplication::setQuitOnLastWindowClosed(false);
  app::SingleInstance instance;
  if (instance.anotherIsRunning()) return instance.showSettingsOfRunningInstance();
  platform::installApplicationPaletteColors();
  dialogs::installQtDialogRunner();

  app::FrmMain frmMain(app::systemServices());
  endSessionOnTerminationSignals(application, frmMain);
  // The session manager's quit: the same path as a signal.
  QObject::connect(&application, &QGuiApplication::commitDataRequest, &frmMain,
                   [&frmMain] { frmMain.Unload(app::UnloadMode::AppWindows); });
  frmMain.Form_Load();
  instance.serve(frmMain);
  app::followCaptionInTrayTooltip(frmMain);
  const int exitCode = QApplication::exec();
  frmMain.Unload(app::UnloadMode::AppWindows);
  return exitCode;
}
