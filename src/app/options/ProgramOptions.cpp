/*
 * Applies the live options to the running program and keeps the tray, tooltip and overlay in step
 * with the further targets. The constructor routes each probe to the overlay's graph, sends alerts
 * to desktop notifications with a tray balloon handed along, and adds the tooltip's extra lines.
 * The destructor clears each of these hooks. apply rereads the store and pushes thresholds and
 * alert rules out only when something changed. setFurtherTargets installs the listener that
 * redraws the overlay rows and the tray picture.
 */
#include "app/options/ProgramOptions.h"

#include "app/insight/ProbeInsight.h"
#include "app/settings/FrmMain.h"
#include "app/targets/FurtherTargets.h"
#include "insight/StatisticsLine.h"
#include "platform/notify/DesktopNotifications.h"
#include "platform/notify/NotifyArea.h"

#include <algorithm>

namespace app {

ProgramOptions::ProgramOptions(FrmMain& frmMain, ProbeInsight& insight, settings::ReadSettingFn readSetting)
    : frmMain_(frmMain), insight_(insight), readSetting_(std::move(readSetting)) {
  insight_.setProbeListener([this](const ping::ProbeOutcome& outcome) {
    // Only a probe with status 0 plots its time; any other status adds an empty point.
    if (overlay::FrmShowPing* overlay = frmMain_.overlayWindow())
      overlay->sparkline().addProbe(outcome.status == 0 ? outcome.roundTripMs : std::nullopt);
  });
  insight_.setAlertSink(desktopRoute(frmMain_));
  frmMain_.setTooltipExtraLine([this] { return tooltipLines(); });
  // applied_ is still false here, so this first apply always pushes the options out.
  apply();
}

void ProgramOptions::setFurtherTargets(FurtherTargets* targets) {
  // The previous list's listener is cleared first, so that list no longer calls into this object.
  if (targets_) targets_->setChangeListener(nullptr);
  targets_ = targets;
  if (targets_) {
    targets_->setThresholds(current_.thresholds);
    targets_->setChangeListener([this] { targetsChanged(); });
    frmMain_.setTrayPictureFollower([this](ping::TrayPicture first) {
      return targets_ ? followedPicture(first, targets_->board().rows(), current_.trayFollowsWorst) : first;
    });
  } else {
    frmMain_.setTrayPictureFollower(nullptr);
  }
  // Redraws rows and tray for the new list, or for no list.
  targetsChanged();
}

void ProgramOptions::showRows() {
  overlay::FrmShowPing* overlay = frmMain_.overlayWindow();
  if (!overlay) return;
  // No empty rows: as many as there are targets, up to the stored number.
  const int targetCount = 1 + (targets_ ? static_cast<int>(targets_->board().rows().size()) : 0);
  overlay->setRowCount(std::min(current_.overlayRows, targetCount));
  std::vector<overlay::OverlayRow> texts;
  if (targets_) {
    for (const TargetRow& row : targets_->board().rows()) {
      // The first row is the caption, so at most overlayRows - 1 further texts are added; with
      // overlayRows 1, none are.
      if (static_cast<int>(texts.size()) + 1 >= current_.overlayRows) break;
      overlay::OverlayRow text;
      text.text = row.text();
      // The tray's classes in the graph strip's colours.
      if (current_.rowsInClassColours && row.picture) {
        // Each class maps to a latency at its threshold for colorOf: redFrom for red, greenBelow
        // for yellow, and 0 for any other class.
        const QColor c = overlay::OverlaySparkline::colorOf(
            *row.picture == ping::TrayPicture::Red      ? current_.thresholds.redFrom
            : *row.picture == ping::TrayPicture::Yellow ? current_.thresholds.greenBelow
                                                        : 0,
            current_.thresholds);
        text.color = core::rgb(c.red(), c.green(), c.blue());
      }
      texts.push_back(std::move(text));
    }
  }
  overlay->setRowTexts(texts);
}

void ProgramOptions::targetsChanged() {
  showRows();
  frmMain_.refreshTrayPicture();
  // A host that never reports hover gets its tooltip redrawn now, but only while further rows
  // exist.
  if (targets_ && !targets_->board().rows().empty() && !platform::notifyAreaReportsHover())
    frmMain_.SysTrayMain_MouseMove();
}

QString ProgramOptions::tooltipLines() const {
  QStringList lines;
  if (current_.statisticsInTooltip)
    lines << QString::fromStdString(insight::statisticsLine(insight_.recentStatistics()));
  if (!targets_ || targets_->board().rows().empty()) return lines.join(QStringLiteral("\r\n"));
  // The tooltip's record holds 127 bytes: the title and the caption come
  // first, then as many targets as fit, and how many did not.
  overlay::FrmShowPing* overlay = frmMain_.overlayWindow();
  // room starts at 127 minus the UTF-8 bytes of the title, the version, 2 for a line break, and
  // the overlay caption.
  int room = 127 - static_cast<int>(QStringLiteral("Velmora v").toUtf8().size() + programVersion().toUtf8().size() + 2 +
                                    (overlay ? overlay->Label1().caption().toUtf8().size() : 0));
  // Each line already added costs its bytes plus 2 for the \r\n that joins it.
  for (const QString& line : lines) room -= static_cast<int>(line.toUtf8().size()) + 2;
  const std::vector<TargetRow>& rows = targets_->board().rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const QString line = rows[i].text();
    const int left = static_cast<int>(rows.size() - i - 1);
    const int need = static_cast<int>(line.toUtf8().size()) + 2;
    // A row goes in only if a "+N more" line for the rows after it would still fit. For example,
    // with 3 rows, the first row needs room for itself plus "+2 more".
    const int more = left > 0 ? static_cast<int>(QStringLiteral("+%1 more").arg(left).size()) + 2 : 0;
    if (need + more > room) {
      // rest also counts the row that did not fit. It is dropped when even this line would not
      // fit.
      const QString rest = QStringLiteral("+%1 more").arg(rows.size() - i);
      if (static_cast<int>(rest.size()) + 2 <= room) lines << rest;
      break;
    }
    lines << line;
    room -= need;
  }
  return lines.join(QStringLiteral("\r\n"));
}

ProgramOptions::~ProgramOptions() {
  // Each hook captured this, so each is cleared before the object goes.
  insight_.setProbeListener(nullptr);
  insight_.setAlertSink(nullptr);
  frmMain_.setTooltipExtraLine(nullptr);
  if (targets_) targets_->setChangeListener(nullptr);
  frmMain_.setTrayPictureFollower(nullptr);
}

void ProgramOptions::apply() {
  const LiveOptions next = readLiveOptions(readSetting_);
  // Once applied, a read that changed nothing does nothing.
  if (applied_ && next == current_) return;
  // Worked out before current_ is overwritten; the first apply counts as a change.
  const bool tooltipChanged = !applied_ || next.statisticsInTooltip != current_.statisticsInTooltip;
  current_ = next;
  applied_ = true;
  if (ping::EchoCycle* cycle = frmMain_.echoCycle()) cycle->setThresholds(current_.thresholds);
  frmMain_.state().Settings.Thresholds = current_.thresholds;
  insight_.setThresholds(current_.thresholds);
  insight_.setAlertRules(current_.alerts);
  if (targets_) targets_->setThresholds(current_.thresholds);
  frmMain_.refreshTrayPicture();
  if (overlay::FrmShowPing* overlay = frmMain_.overlayWindow()) {
    overlay->sparkline().setThresholds(current_.thresholds);
    overlay->setGraphStrip(current_.overlayGraph);
  }
  showRows();
  // A host that never reports hover shows the tooltip as last set: give it
  // the new line (or take it away) now rather than at the next probe.
  if (tooltipChanged && !platform::notifyAreaReportsHover()) frmMain_.SysTrayMain_MouseMove();
}

ProgramOptions::AlertRoute ProgramOptions::desktopRoute(FrmMain& frmMain) {
  // The returned function shares the notifier, so the notifier lives as long as the alert sink.
  // frmMain is captured by reference, and the destructor clears the sink.
  auto notifications = std::make_shared<platform::DesktopNotifications>();
  return [&frmMain, notifications](insight::AlertKind kind, const QString& summary, const QString& body) {
    // The callback passed to notify shows the same text as a tray balloon: a warning for Bad
    // alerts, information otherwise.
    notifications->notify(summary, body, [&frmMain, summary, body, kind] {
      showTrayBalloon(frmMain, summary, body, kind == insight::AlertKind::Bad);
    });
  };
}

void showTrayBalloon(FrmMain& frmMain, const QString& summary, const QString& body, bool warning) {
  // Nothing is shown once the main form is unloaded, or while the tray icon is not displayed.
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
  // The timeout is in milliseconds, so this asks for ten seconds.
  data.uTimeout = 10000;
  // NIM_MODIFY changes the existing icon instead of adding one.
  platform::shellNotifyIcon(platform::NIM_MODIFY, &data);
}

}  // namespace app
