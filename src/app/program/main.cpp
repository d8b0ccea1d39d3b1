// Velmora's entry point: the application object, the system palette for
// system colours, and the settings window, whose load starts the program. A
// session end (SIGTERM, SIGINT or the session manager's quit) takes the
// shutdown path without the exit question. A start while another instance
// runs for this user and display shows that one's settings window instead.
// --help, --version and a start without any display are answered before Qt
// starts, so none of them can end in Qt's abort.
#include "app/history/HistoryWindowHost.h"
#include "app/history/PathPage.h"
#include "app/insight/ProbeInsight.h"
#include "app/options/HistoryOptionsPage.h"
#include "app/options/OptionsWindow.h"
#include "app/options/ProgramOptions.h"
#include "app/program/PlatformChoice.h"
#include "app/program/PlatformStartGuard.h"
#include "app/program/ProgramCommandLine.h"
#include "app/program/SingleInstance.h"
#include "app/program/TerminationSignals.h"
#include "app/settings/FrmMain.h"
#include "app/settings/TrayTooltipFollower.h"
#include "app/targets/FurtherTargets.h"
#include "dialogs/qt/QtDialogRunner.h"
#include "platform/icmp/CapabilityDrop.h"
#include "platform/syscolors/SystemColors.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <optional>

namespace {

void endSessionOnTerminationSignals(QApplication& application, app::FrmMain& frmMain) {
  const int signalSocket = app::installTerminationSignalSocket();
  if (signalSocket < 0) return;
  auto* notifier = new QSocketNotifier(signalSocket, QSocketNotifier::Read, &application);
  QObject::connect(notifier, &QSocketNotifier::activated, &application, [&frmMain, signalSocket] {
    char byte;
    [[maybe_unused]] const ssize_t n = read(signalSocket, &byte, 1);
    frmMain.Unload(app::UnloadMode::AppWindows);
    QApplication::quit();
  });
}

}  // namespace

int main(int argc, char** argv) {
  // Answered from any shell, with or without a display.
  switch (app::informationalOption(argc, argv)) {
    case app::InformationalOption::Help: std::fputs(app::kProgramHelp, stdout); return 0;
    case app::InformationalOption::Version: std::printf("%s\n", app::versionLine("velmora").c_str()); return 0;
    case app::InformationalOption::None: break;
  }
  // Raw sockets come from velmora-icmp-helper; this process needs no
  // capability, and holds none once Qt (and its plugins) are around.
  platform::icmp::dropAllCapabilities();
  if (!app::offersAnyDisplay(app::sessionEnvironmentOfThisProcess()) && !app::namesDisplayOrPlatform(argc, argv)) {
    std::fprintf(stderr, "%s\n",
                 app::noDisplayLine("velmora", "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)").c_str());
    return 1;
  }
  app::choosePlatformBeforeApplication();
  std::optional<app::PlatformStartGuard> platformStart(std::in_place,
                                                       app::noDisplayLine("velmora", "cannot open the display"));
  QApplication application(argc, argv);
  platformStart.reset();
  app::SingleInstance instance;
  if (instance.anotherIsRunning()) return instance.showSettingsOfRunningInstance();
  app::reportPlatformLimits();
  QApplication::setApplicationName(QStringLiteral("Velmora"));
  QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
  QApplication::setQuitOnLastWindowClosed(false);
  platform::installApplicationPaletteColors();
  dialogs::installQtDialogRunner();

  app::FrmMain frmMain(app::systemServices());
  endSessionOnTerminationSignals(application, frmMain);
  // The session manager's quit: the same path as a signal.
  QObject::connect(&application, &QGuiApplication::commitDataRequest, &frmMain,
                   [&frmMain] { frmMain.Unload(app::UnloadMode::AppWindows); });
  frmMain.Form_Load();
  // Every probe goes to the history store (and to the metrics endpoint when
  // one is set); both only listen, so what the overlay and tray show is the
  // same with or without them. The first echo is a tick away: nothing is
  // missed by listening from here.
  const app::SettingsRecord& settings = frmMain.state().Settings;
  app::InsightSettings insightSettings;
  insightSettings.thresholds = settings.Thresholds;
  insightSettings.historyDays = settings.HistoryDays;
  insightSettings.metricsListen = settings.MetricsListen;
  insightSettings.probeGateway = settings.ProbeGateway;
  insightSettings.probePath = settings.ProbePath;
  // The gateway's echoes and the path's probes go out beside the target's
  // on the same sockets.
  if (platform::icmp::NetworkApi* network = frmMain.echoNetwork())
    insightSettings.gatewayEngine = insightSettings.pathEngine = network->probeEngine();
  insightSettings.period = [&frmMain] {
    overlay::FrmShowPing* overlay = frmMain.overlayWindow();
    return std::chrono::milliseconds(overlay ? overlay->Timer2().interval() : 0);
  };
  app::ProbeInsight insight(insightSettings);
  if (ping::EchoCycle* cycle = frmMain.echoCycle()) cycle->setProbeObserver(&insight);
  // The options that act while running (thresholds, overlay graph, tooltip
  // statistics, alerts), each off or as before unless stored otherwise.
  app::ProgramOptions options(frmMain, insight, app::systemServices().readSetting);
  // The further targets, none unless a list is stored: probed on the same
  // engine as the first, shown as the options say.
  app::FurtherTargets furtherTargets(frmMain, insight, app::systemServices().readSetting);
  options.setFurtherTargets(&furtherTargets);
  // The options window is made at its first use and kept.
  std::unique_ptr<app::OptionsWindow> optionsWindow;
  QObject::connect(&frmMain.MenuOptions(), &QAction::triggered, &frmMain,
                   [&optionsWindow, &frmMain, &options, &furtherTargets] {
                     if (frmMain.unloaded()) return;
                     if (!optionsWindow) {
                       const app::FrmMainServices services = app::systemServices();
                       optionsWindow = std::make_unique<app::OptionsWindow>(
                           services.readSetting, services.writeSetting, services.writeSettings,
                           [&furtherTargets] { furtherTargets.reload(); }, [&options] { options.apply(); });
                     }
                     optionsWindow->open();
                   });
  // The history window is made when the tray menu asks for it and freed
  // when it closes.
  app::HistoryWindowHost historyWindow([&frmMain, &insightSettings, &insight] {
    const app::FrmMainServices services = app::systemServices();
    app::HistoryWindowSettings history;
    history.historyPath = insightSettings.historyPath;
    history.thresholds = frmMain.state().Settings.Thresholds;
    // The period the ping timer runs at, rather than the box read a second
    // way: a text the timer refused leaves it at its previous period.
    if (overlay::FrmShowPing* overlay = frmMain.overlayWindow())
      if (overlay->Timer2().interval() > 0) history.periodMs = overlay->Timer2().interval();
    history.readSetting = services.readSetting;
    history.writeSetting = services.writeSetting;
    // Damage the window's reads find is set aside by the writer, as its
    // own writes would.
    history.historyDamaged = [&insight](std::uint64_t inode) {
      if (history::HistoryWriter* writer = insight.historyWriter()) writer->damageFound(inode);
    };
    return history;
  });
  // The options beside the graph; a change that is valid is stored at once
  // and the live options applied.
  QObject::connect(&historyWindow, &app::HistoryWindowHost::windowCreated, &historyWindow,
                   [&options, &insight](app::HistoryWindow* window) {
                     const app::FrmMainServices services = app::systemServices();
                     // With "Probe Path" on, the hops to the target, live
                     // while the window is open.
                     if (insight.pathWatch()) {
                       auto* page = new app::PathPage;
                       const auto showPath = [&insight, target = QPointer<app::PathPage>(page)] {
                         const path::PathProber* prober =
                             insight.pathWatch() ? insight.pathWatch()->prober() : nullptr;
                         if (target && prober && prober->roundsDone() > 0)
                           target->showPath(prober->figures(), prober->verdictText());
                       };
                       showPath();
                       insight.onPathRound(showPath);
                       window->addPage(page, QStringLiteral("Path"));
                     }
                     window->addPage(new app::HistoryOptionsPage(services.readSetting, services.writeSetting,
                                                                 [&options] { options.apply(); }),
                                     QStringLiteral("Options"));
                   });
  QObject::connect(&frmMain.MenuHistory(), &QAction::triggered, &historyWindow, [&historyWindow, &frmMain, &insight] {
    if (frmMain.unloaded()) return;
    // The probes of the last few seconds wait for their batch; the window
    // reads the file, so they go in first.
    if (history::HistoryWriter* writer = insight.historyWriter()) writer->flush();
    historyWindow.open();
  });
  instance.serve(frmMain);
  app::followCaptionInTrayTooltip(frmMain);
  const int exitCode = QApplication::exec();
  optionsWindow.reset();
  frmMain.Unload(app::UnloadMode::AppWindows);
  options.setFurtherTargets(nullptr);
  if (ping::EchoCycle* cycle = frmMain.echoCycle()) cycle->setProbeObserver(nullptr);
  return exitCode;
}
