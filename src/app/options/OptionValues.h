// The stored values the options page edits beyond the original's: their
// names, their checks and how the program reads them. Each value is read
// on its own; one that is missing or fails its check takes its default, so
// a store without any of them behaves exactly as before they existed.
#pragma once

#include "insight/AlertMonitor.h"
#include "settings/qt/StoreFunctions.h"
#include "ping/StatusTable.h"
#include "settings/ProbeSideValues.h"

#include <QString>

#include <optional>

namespace app {

namespace option {
// The probe side's values by their entries in the settings table.
inline const QString GreenBelow = QString::fromUtf8(settings::value::GreenBelow.name);
inline const QString RedFrom = QString::fromUtf8(settings::value::RedFrom.name);
inline const QString Probe = QString::fromUtf8(settings::value::Probe.name);
inline const QString HistoryDays = QString::fromUtf8(settings::value::HistoryDays.name);
inline const QString MetricsListen = QString::fromUtf8(settings::value::MetricsListen.name);
inline const QString Alerts = QString::fromUtf8(settings::value::Alerts.name);
inline const QString AlertRedProbes = QString::fromUtf8(settings::value::AlertRedProbes.name);
inline const QString AlertLossPercent = QString::fromUtf8(settings::value::AlertLossPercent.name);
inline const QString AlertGoodProbes = QString::fromUtf8(settings::value::AlertGoodProbes.name);
// The windows' own.
inline const QString StatisticsInTooltip = QStringLiteral("Statistics In Tooltip");
inline const QString OverlayGraph = QStringLiteral("Overlay Graph");
// How many rows the overlay shows: the first target's caption, then the
// further targets' results; 1 (the caption alone) by default.
inline const QString OverlayRows = QStringLiteral("Overlay Rows");
// "class" (each row in its result's colour class) or "caption" (the
// caption's colour).
inline const QString OverlayRowColours = QStringLiteral("Overlay Row Colours");
// "first" (the tray shows the first target's class, as always) or "worst"
// (the worst class among all targets).
inline const QString TrayFollows = QStringLiteral("Tray Follows");
}  // namespace option

// The options that take effect while the program runs.
struct LiveOptions {
  ping::LatencyThresholds thresholds;
  insight::AlertRules alerts;
  bool statisticsInTooltip = false;
  bool overlayGraph = false;
  int overlayRows = 1;
  bool rowsInClassColours = true;
  bool trayFollowsWorst = false;
  bool operator==(const LiveOptions&) const = default;
};

LiveOptions readLiveOptions(const settings::ReadSettingFn& readSetting);

// Checks of a text typed for a value: nullopt when it may be stored,
// otherwise what is wrong, for the user.
std::optional<QString> thresholdError(const QString& text);
// Both thresholds as typed: each must pass thresholdError, and green must
// stay below red.
std::optional<QString> thresholdPairError(const QString& greenBelow, const QString& redFrom);
// "auto", "icmp" or "tcp:PORT" (PORT 1 to 65535).
std::optional<QString> probeMethodError(const QString& text);
std::optional<QString> historyDaysError(const QString& text);
// Empty (no endpoint), or an address the metrics endpoint accepts.
std::optional<QString> metricsListenError(const QString& text);
std::optional<QString> alertProbesError(const QString& text);
std::optional<QString> alertLossPercentError(const QString& text);
// 1 to 1 + the most further targets, in digits.
std::optional<QString> overlayRowsError(const QString& text);
int mostOverlayRows();

}  // namespace app
