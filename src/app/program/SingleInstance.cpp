/*
 * Wraps an InstanceChannel keyed by the display. A later start sends one show-settings request and
 * waits for an answer, and the first instance answers by opening its settings window.
 */
#include "app/program/SingleInstance.h"

#include "app/settings/FrmMain.h"

#include <QPointer>

#include <cstdio>

namespace app {
namespace {

constexpr char kShowSettings[] = "show-settings";

}  // namespace

// An unguarded channel is reported here, and the start goes on.
SingleInstance::SingleInstance() : channel_(QStringLiteral("velmora"), platform::displayKey()) {
  if (channel_.role() == platform::InstanceChannel::Role::Unguarded)
    std::fprintf(stderr, "velmora: cannot make sure only one instance runs: %s\n", qPrintable(channel_.why()));
}

int SingleInstance::showSettingsOfRunningInstance() {
  // Waits up to 10 seconds for the running instance to take the request.
  if (channel_.send(kShowSettings, std::chrono::seconds(10))) return 0;
  std::fprintf(stderr, "velmora: another instance runs on this display but did not answer (%s)\n",
               qPrintable(channel_.socketPath()));
  return 1;
}

void SingleInstance::serve(FrmMain& frmMain) {
  // The QPointer makes a request that arrives after the window is gone do nothing; any other
  // request text is ignored.
  QPointer<FrmMain> window(&frmMain);
  channel_.setRequestHandler([window](const QByteArray& request) {
    if (window && request == kShowSettings) window->MenuSettings_Click();
  });
}

}  // namespace app
