/*
 * Fills the settings record from the store. Each plain value is read by name through readSetting
 * and assigned only when it converts. The probe-side values go through a StoreSettingSource built
 * on the same read function, using the shared settings readers. The thin wrappers give those
 * readers to callers that hold only a ReadSettingFn.
 */
#include "app/settings/SettingsReader.h"

#include "core/Numbers.h"
#include "settings/ProbeSettingsReader.h"
#include "settings/ProbeSideValues.h"
#include "settings/qt/StoreSettingSource.h"

namespace app {
namespace {

std::optional<std::int32_t> integerOf(const QString& text) { return core::toLong(text.toStdString()); }
std::optional<bool> booleanOf(const QString& text) { return core::toBoolean(text.toStdString()); }

// These checks tie this header's bounds to the highs in the settings table, so a change on either
// side fails the build instead of letting the options page check limits that differ from the
// reader's.
static_assert(settings::value::GreenBelow.high == kLongestThresholdMs && settings::value::RedFrom.high == kLongestThresholdMs);
static_assert(settings::value::HistoryDays.high == kLongestHistoryDays);

}  // namespace

std::optional<std::int32_t> wholeNumberIn(const QString& text, std::int32_t low, std::int32_t high) {
  return settings::wholeNumberIn(text.toStdString(), low, high);
}

ping::LatencyThresholds readLatencyThresholds(const settings::ReadSettingFn& readSetting) {
  return settings::readLatencyThresholds(settings::StoreSettingSource(readSetting));
}

ping::ProbeChoice readProbeChoice(const settings::ReadSettingFn& readSetting, std::FILE* warnTo) {
  return settings::readProbeChoice(settings::StoreSettingSource(readSetting), warnTo);
}

void readSettings(const settings::ReadSettingFn& readSetting, SettingsRecord& s) {
  namespace value = settings::value;
  const settings::StoreSettingSource source(readSetting);
  // With no read function every name yields an empty QString, which converts to nothing. Converted
  // fields therefore keep their values, while the text fields become empty.
  auto read = [&](const char* name) {
    return readSetting ? readSetting(settings::kAppName, QString::fromLatin1(name)) : QString();
  };
  core::assignIfConverted(s.NotFirstRun, booleanOf(read("Not First Run")));
  core::assignIfConverted(s.Top, integerOf(read("Top")));
  core::assignIfConverted(s.Left, integerOf(read("Left")));
  // Text fields are copied as read, so a missing value empties them rather than keeping the
  // earlier text.
  s.IP = read(value::IP.name.data());
  core::assignIfConverted(s.Sec, settings::readNumber(source, value::Sec));
  core::assignIfConverted(s.Bytes, settings::readNumber(source, value::Bytes));
  core::assignIfConverted(s.TTL, settings::readNumber(source, value::TTL));
  core::assignIfConverted(s.Timeout, settings::readNumber(source, value::Timeout));
  core::assignIfConverted(s.Width, integerOf(read("Width")));
  core::assignIfConverted(s.Height, integerOf(read("Height")));
  core::assignIfConverted(s.CornerSize, integerOf(read("Corner Size")));
  core::assignIfConverted(s.BackgroundColor, integerOf(read("Background Color")));
  core::assignIfConverted(s.TextColor, integerOf(read("Text Color")));
  s.FontName = read("Font Name");
  s.FontBold = read("Font Bold");
  s.FontItalic = read("Font Italic");
  s.FontStrikeThru = read("Font Strike Thru");
  s.FontUnderLine = read("Font Under Line");
  s.FontSize = read("Font Size");
  core::assignIfConverted(s.NormalMode, booleanOf(read("Normal Mode")));
  core::assignIfConverted(s.BlendToDesktop, booleanOf(read("Blend To Desktop")));
  core::assignIfConverted(s.TransMode, booleanOf(read("Trans Mode")));
  core::assignIfConverted(s.GhostMode, booleanOf(read("Ghost Mode")));
  core::assignIfConverted(s.TransModeValue, integerOf(read("Trans Mode Value")));
  core::assignIfConverted(s.GhostModeValue, integerOf(read("Ghost Mode Value")));
  core::assignIfConverted(s.OnTop, integerOf(read("On Top")));
  // Unlike the fields above, these are assigned directly from the readers' results, so every call
  // replaces their earlier values.
  s.Thresholds = settings::readLatencyThresholds(source);
  s.HistoryDays = settings::readWholeNumber(source, value::HistoryDays);
  s.MetricsListen = QString::fromStdString(settings::readTrimmedText(source, value::MetricsListen));
  s.Probe = settings::readProbeChoice(source);
  s.ProbeGateway = settings::readFlag(source, value::ProbeGateway);
  s.ProbePath = settings::readFlag(source, value::ProbePath);
}

// A missing read function yields nullopt, just as unconvertible text does, so Form_Load then
// leaves the start-up box as it is.
std::optional<std::int16_t> readWindowsStartup(const settings::ReadSettingFn& readSetting) {
  if (!readSetting) return std::nullopt;
  return core::toInteger(readSetting(settings::kAppName, QStringLiteral("Windows Startup")).toStdString());
}

}  // namespace app
