/*
 * Reads the options that act while the program runs, and holds the checks the options page applies
 * to typed text. Each value is read on its own. Flags fall back when their text is not a boolean.
 * The overlay row count falls back to 1 outside 1 to mostOverlayRows. The two word options are
 * compared case-insensitively after trimming. Most checks defer to settings::accepts with the
 * value's settings entry. Each check returns nullopt when the text may be stored, and otherwise a
 * message for the user.
 */
#include "app/options/OptionValues.h"

#include "app/settings/SettingsReader.h"
#include "core/Numbers.h"
#include "history/MetricsServer.h"
#include "settings/ProbeSettingsReader.h"
#include "settings/qt/StoreSettingSource.h"
#include "settings/TargetList.h"

namespace app {
namespace {

// Empty when there is no reader, which every caller then treats like a missing value.
QString read(const settings::ReadSettingFn& readSetting, const QString& name) {
  return readSetting ? readSetting(settings::kAppName, name) : QString();
}

// Missing or unparsable text gives fallback; for example, an empty store leaves both window flags
// off.
bool flag(const settings::ReadSettingFn& readSetting, const QString& name, bool fallback) {
  return core::toBoolean(read(readSetting, name).toStdString()).value_or(fallback);
}

bool accepted(const settings::StoredValue& value, const QString& text) {
  return settings::accepts(value, text.toStdString());
}

}  // namespace

LiveOptions readLiveOptions(const settings::ReadSettingFn& readSetting) {
  LiveOptions o;
  o.thresholds = readLatencyThresholds(readSetting);
  o.alerts = settings::readAlertRules(settings::StoreSettingSource(readSetting));
  o.statisticsInTooltip = flag(readSetting, option::StatisticsInTooltip, false);
  o.overlayGraph = flag(readSetting, option::OverlayGraph, false);
  // Text that is not a whole number from 1 to mostOverlayRows leaves the overlay at one row.
  o.overlayRows = settings::wholeNumberIn(read(readSetting, option::OverlayRows).toStdString(), 1, mostOverlayRows())
                      .value_or(1);
  // Only the word caption, in any case and with any surrounding space, turns class colours off.
  // Anything else, including a missing value, keeps them on.
  o.rowsInClassColours =
      read(readSetting, option::OverlayRowColours).trimmed().compare(QStringLiteral("caption"), Qt::CaseInsensitive) != 0;
  // The opposite default: only the word worst turns this on.
  o.trayFollowsWorst =
      read(readSetting, option::TrayFollows).trimmed().compare(QStringLiteral("worst"), Qt::CaseInsensitive) == 0;
  return o;
}

std::optional<QString> thresholdError(const QString& text) {
  // Both thresholds are checked against GreenBelow's entry, so they share one range.
  if (accepted(settings::value::GreenBelow, text)) return std::nullopt;
  return QStringLiteral("a whole number of milliseconds from 1 to 600000");
}

std::optional<QString> thresholdPairError(const QString& greenBelow, const QString& redFrom) {
  if (auto error = thresholdError(greenBelow)) return QStringLiteral("Green below: ") + *error;
  if (auto error = thresholdError(redFrom)) return QStringLiteral("Red from: ") + *error;
  // Reached only after both texts have passed thresholdError. Equal values fail too: green 200
  // with red 200 gives "green must be below red".
  if (*wholeNumberIn(greenBelow, 1, kLongestThresholdMs) >= *wholeNumberIn(redFrom, 1, kLongestThresholdMs))
    return QStringLiteral("green must be below red");
  return std::nullopt;
}

std::optional<QString> probeMethodError(const QString& text) {
  // The readers' own check, so the page never stores what they would refuse.
  if (accepted(settings::value::Probe, text)) return std::nullopt;
  return QStringLiteral("auto, icmp or tcp:PORT (PORT 1 to 65535)");
}

std::optional<QString> historyDaysError(const QString& text) {
  if (accepted(settings::value::HistoryDays, text)) return std::nullopt;
  return QStringLiteral("a whole number of days from 1 to 36500");
}

std::optional<QString> metricsListenError(const QString& text) {
  // Empty or blank text means off and always passes. Anything else must parse as a listen address
  // once trimmed.
  if (text.trimmed().isEmpty() || history::parseListenAddress(text.trimmed())) return std::nullopt;
  return QStringLiteral("empty (off), PORT, ADDRESS:PORT or [IPv6]:PORT with a numeric address");
}

std::optional<QString> alertProbesError(const QString& text) {
  if (accepted(settings::value::AlertRedProbes, text)) return std::nullopt;
  return QStringLiteral("a whole number of probes from 1 to 1000");
}

// The first target's caption row, plus one row per further target.
int mostOverlayRows() { return 1 + static_cast<int>(settings::kMostFurtherTargets); }

std::optional<QString> overlayRowsError(const QString& text) {
  // Checked by range directly, with no settings entry, over the same range readLiveOptions uses.
  if (settings::wholeNumberIn(text.toStdString(), 1, mostOverlayRows())) return std::nullopt;
  return QStringLiteral("a whole number of rows from 1 to %1").arg(mostOverlayRows());
}

std::optional<QString> alertLossPercentError(const QString& text) {
  if (accepted(settings::value::AlertLossPercent, text)) return std::nullopt;
  return QStringLiteral("a whole percentage from 1 to 100");
}

}  // namespace app
