#include "app/options/ProgramOptions.h"

#include "app/insight/ProbeInsight.h"
#include "app/settings/FrmMain.h"
#include "insight/StatisticsLine.h"
#include "platform/notify/DesktopNotifications.h"
#include "platform/notify/NotifyArea.h"

namespace app {

ProgramOptions::ProgramOptions(FrmMain& frmMain, ProbeInsight& insight, settings::ReadSettingFn readSetting)
    : frmMain_(frmMain), insight_(insight), readSetting_(std::move(readSetting)) {
  insight_.setProbeListener([this](const ping::ProbeOutcome& outcome) {
    if (overlay::FrmShowPing* overlay = frmMain_.overlayWindow())
      overlay->sparkline().addProbe(outcome.status == 0 ? outcome.roundTripMs : std::nullopt);
  });
  insight_.setAlertSink(desktopRoute(frmMain_));
  frmMain_.setTooltipExtraLine([this]() -> QString {
    if (!current_.statisticsInTooltip) return {};
    return QString::fromStdString(insight::statisticsLine(insight_.recentStatistics()));
  });
  apply();
}

ProgramOptions::~ProgramOptions() {
  insight_.setProbeListener(nullptr);
  insight_.setAlertSink(nullptr);
  frmMain_.setTooltipExtraLine(nullptr);
}

void ProgramOptions::apply() {
  const LiveOptions next = readLiveOptions(readSetting_);
  if (applied_ && next == current_) return;
  const bool tooltipChanged = !applied_ || next.statisticsInTooltip != current_.statisticsInTooltip;
  current_ = next;
  applied_ = true;
  if (ping::EchoCycle* cycle = frmMain_.echoCycle()) cycle->setThresholds(current_.thresholds);
  frmMain_.state().Settings.Thresholds = current_.thresholds;
  insight_.setThresholds(current_.thresholds);
  insight_.setAlertRules(current_.alerts);
  if (overlay::FrmShowPing* overlay = frmMain_.overlayWindow()) {
    overlay->sparkline().setThresholds(current_.thresholds);
    overlay->setGraphStrip(current_.overlayGraph);
  }
  // A host that never reports hover shows the tooltip as last set: give it
  // the new line (or take it away) now rather than at the next probe.
  if (tooltipChanged && !platform::notifyAreaReportsHover()) frmMain_.SysTrayMain_MouseMove();
}

ProgramOptions::AlertRoute ProgramOptions::desktopRoute(FrmMain& frmMain) {
  auto notifications = std::make_shared<platform::DesktopNotifications>();
  return [&frmMain, notifications](insight::AlertKind kind, const QString& summary, const QString& body) {
    notifications->notify(summary, body, [&frmMain, summary, body, kind] {
      showTrayBalloon(frmMain, summary, body, kind == insight::AlertKind::Bad);
    });
  };
}

void showTrayBalloon(FrmMain& frmMain, const QString& summary, const QString& body, bool warning) {
  if (frmMain.unloaded()) return;
  tray::clsSysTrayIcon* icon = frmMain.SysTrayMain().sysIcon();
  if (!icon || !icon->iconDisplayed()) return;
  // The icon's own record with only the balloon asked for: its tooltip,
  // picture and the icon object's state stay as they are.
  platform::NotifyIconData data = icon->iconData();
  data.uFlags = platform::NIF_INFO;
  platform::setTextField(data.szInfo, body);
  platform::setTextField(data.szInfoTitle, summary);
  data.dwInfoFlags = warning ? platform::NIIF_WARNING : platform::NIIF_INFO;
  data.uTimeout = 10000;
  platform::shellNotifyIcon(platform::NIM_MODIFY, &data);
}

}  // namespace app
