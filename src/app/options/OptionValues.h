// The stored values the options page edits beyond the original's: their
// names, their checks and how the program reads them. Each value is read
// on its own; one that is missing or fails its check takes its default, so
// a store without any of them behaves exactly as before they existed.
#pragma once

#include "insight/AlertMonitor.h"
#include "overlay/SettingsWindowLink.h"
#include "ping/StatusTable.h"

#include <QString>

#include <optional>

namespace app {

namespace option {
inline const QString GreenBelow = QStringLiteral("Green Below");
inline const QString RedFrom = QStringLiteral("Red From");
inline const QString Probe = QStringLiteral("Probe");
inline const QString HistoryDays = QStringLiteral("History Days");
inline const QString MetricsListen = QStringLiteral("Metrics Listen");
inline const QString Alerts = QStringLiteral("Alerts");
inline const QString AlertRedProbes = QStringLiteral("Alert Red Probes");
inline const QString AlertLossPercent = QStringLiteral("Alert Loss Percent");
inline const QString AlertGoodProbes = QStringLiteral("Alert Good Probes");
inline const QString StatisticsInTooltip = QStringLiteral("Statistics In Tooltip");
inline const QString OverlayGraph = QStringLiteral("Overlay Graph");
}  // namespace option

// The options that take effect while the program runs.
struct LiveOptions {
  ping::LatencyThresholds thresholds;
  insight::AlertRules alerts;
  bool statisticsInTooltip = false;
  bool overlayGraph = false;
  bool operator==(const LiveOptions&) const = default;
};

LiveOptions readLiveOptions(const overlay::ReadSettingFn& readSetting);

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

}  // namespace app
