// Puts the options that act at once into the running program: the
// thresholds into the echo cycle, the overlay's graph and the alerts; the
// tooltip's statistics line; the alerts' delivery (a desktop notification,
// or the tray balloon without a notification service). apply() reads the
// store again, so the options page only has to call it after each change.
#pragma once

#include "app/options/OptionValues.h"
#include "insight/AlertMonitor.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform {
class DesktopNotifications;
}

namespace app {

class FrmMain;
class FurtherTargets;
class ProbeInsight;

class ProgramOptions {
 public:
  ProgramOptions(FrmMain& frmMain, ProbeInsight& insight, settings::ReadSettingFn readSetting);
  ~ProgramOptions();

  void apply();
  // The further targets whose rows the overlay, the tray's colour and its
  // tooltip show from now on (none: the first target alone, as before).
  void setFurtherTargets(FurtherTargets* targets);
  const LiveOptions& current() const { return current_; }

  // What an alert does; by default a desktop notification, else the balloon.
  using AlertRoute = std::function<void(insight::AlertKind, const QString& summary, const QString& body)>;
  static AlertRoute desktopRoute(FrmMain& frmMain);

 private:
  FrmMain& frmMain_;
  ProbeInsight& insight_;
  settings::ReadSettingFn readSetting_;
  LiveOptions current_;
  FurtherTargets* targets_ = nullptr;
  void targetsChanged();
  void showRows();
  QString tooltipLines() const;
  bool applied_ = false;
};

// Shows summary and body as a balloon of the settings window's tray icon.
void showTrayBalloon(FrmMain& frmMain, const QString& summary, const QString& body, bool warning);

}  // namespace app
