#include "app/options/OptionValues.h"

#include "app/settings/SettingsReader.h"
#include "core/Numbers.h"
#include "history/MetricsServer.h"
#include "ping/ProbeChoice.h"

namespace app {
namespace {

constexpr int kMostAlertProbes = 1000;

QString read(const overlay::ReadSettingFn& readSetting, const QString& name) {
  return readSetting ? readSetting(overlay::kAppName, name) : QString();
}

bool flag(const overlay::ReadSettingFn& readSetting, const QString& name, bool fallback) {
  return core::toBoolean(read(readSetting, name).toStdString()).value_or(fallback);
}

}  // namespace

LiveOptions readLiveOptions(const overlay::ReadSettingFn& readSetting) {
  LiveOptions o;
  o.thresholds = readLatencyThresholds(readSetting);
  const insight::AlertRules defaults;
  o.alerts.enabled = flag(readSetting, option::Alerts, false);
  o.alerts.redProbes =
      wholeNumberIn(read(readSetting, option::AlertRedProbes), 1, kMostAlertProbes).value_or(defaults.redProbes);
  o.alerts.lossPercent =
      wholeNumberIn(read(readSetting, option::AlertLossPercent), 1, 100).value_or(defaults.lossPercent);
  o.alerts.goodProbes =
      wholeNumberIn(read(readSetting, option::AlertGoodProbes), 1, kMostAlertProbes).value_or(defaults.goodProbes);
  o.statisticsInTooltip = flag(readSetting, option::StatisticsInTooltip, false);
  o.overlayGraph = flag(readSetting, option::OverlayGraph, false);
  return o;
}

std::optional<QString> thresholdError(const QString& text) {
  if (wholeNumberIn(text, 1, kLongestThresholdMs)) return std::nullopt;
  return QStringLiteral("a whole number of milliseconds from 1 to 600000");
}

std::optional<QString> thresholdPairError(const QString& greenBelow, const QString& redFrom) {
  if (auto error = thresholdError(greenBelow)) return QStringLiteral("Green below: ") + *error;
  if (auto error = thresholdError(redFrom)) return QStringLiteral("Red from: ") + *error;
  if (*wholeNumberIn(greenBelow, 1, kLongestThresholdMs) >= *wholeNumberIn(redFrom, 1, kLongestThresholdMs))
    return QStringLiteral("green must be below red");
  return std::nullopt;
}

std::optional<QString> probeMethodError(const QString& text) {
  // The echo cycle's own reading, so the page never stores what it would refuse.
  if (ping::parseProbeChoice(text.toStdString())) return std::nullopt;
  return QStringLiteral("auto, icmp or tcp:PORT (PORT 1 to 65535)");
}

std::optional<QString> historyDaysError(const QString& text) {
  if (wholeNumberIn(text, 1, kLongestHistoryDays)) return std::nullopt;
  return QStringLiteral("a whole number of days from 1 to 36500");
}

std::optional<QString> metricsListenError(const QString& text) {
  if (text.trimmed().isEmpty() || history::parseListenAddress(text.trimmed())) return std::nullopt;
  return QStringLiteral("empty (off), PORT, ADDRESS:PORT or [IPv6]:PORT with a numeric address");
}

std::optional<QString> alertProbesError(const QString& text) {
  if (wholeNumberIn(text, 1, kMostAlertProbes)) return std::nullopt;
  return QStringLiteral("a whole number of probes from 1 to 1000");
}

std::optional<QString> alertLossPercentError(const QString& text) {
  if (wholeNumberIn(text, 1, 100)) return std::nullopt;
  return QStringLiteral("a whole percentage from 1 to 100");
}

}  // namespace app
