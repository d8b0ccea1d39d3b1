// The further targets in the running program: the list read from the store
// (again whenever the options change it), each target probed on the engine
// the settings window's target uses, at its period and spread over it, and
// each result taken into the history, the metrics and the alerts, and onto
// the board the overlay's rows and the tray's tooltip read. Without a list
// nothing of this runs.
#pragma once

#include "app/targets/TargetBoard.h"
#include "ping/TargetCycles.h"
#include "settings/qt/StoreFunctions.h"

#include <functional>
#include <memory>

namespace app {

class FrmMain;
class ProbeInsight;

class FurtherTargets {
 public:
  FurtherTargets(FrmMain& frmMain, ProbeInsight& insight, settings::ReadSettingFn readSetting);
  ~FurtherTargets();

  // Reads the list from the store and probes what it holds from now on.
  void reload();
  const TargetBoard& board() const { return board_; }
  // Told after every result taken in, and after the list changed.
  void setChangeListener(std::function<void()> listener) { changed_ = std::move(listener); }
  // The thresholds the rows' colours follow.
  void setThresholds(const ping::LatencyThresholds& thresholds) { thresholds_ = thresholds; }

 private:
  ping::EchoParameters echoParameters();
  void finished(const ping::WatchedTarget& target, const ping::TargetProbe::Result& result);

  FrmMain& frmMain_;
  ProbeInsight& insight_;
  settings::ReadSettingFn readSetting_;
  ping::LatencyThresholds thresholds_;
  TargetBoard board_;
  ping::EchoParameters lastParameters_;
  std::function<void()> changed_;
  std::unique_ptr<ping::TargetCycles> cycles_;
};

}  // namespace app
