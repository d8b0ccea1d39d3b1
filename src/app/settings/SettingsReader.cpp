#include "app/settings/SettingsReader.h"

#include "core/Numbers.h"

namespace app {
namespace {

std::optional<std::int32_t> integerOf(const QString& text) { return core::toLong(text.toStdString()); }
std::optional<bool> booleanOf(const QString& text) { return core::toBoolean(text.toStdString()); }

QString readValue(const overlay::ReadSettingFn& readSetting, const char* name) {
  return readSetting ? readSetting(overlay::kAppName, QString::fromLatin1(name)) : QString();
}

}  // namespace

std::optional<std::int32_t> wholeNumberIn(const QString& text, std::int32_t low, std::int32_t high) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || trimmed.size() > 9) return std::nullopt;
  for (QChar c : trimmed)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  const std::int32_t value = trimmed.toInt();
  if (value < low || value > high) return std::nullopt;
  return value;
}

ping::LatencyThresholds readLatencyThresholds(const overlay::ReadSettingFn& readSetting) {
  const ping::LatencyThresholds defaults;
  ping::LatencyThresholds t;
  t.greenBelow = wholeNumberIn(readValue(readSetting, "Green Below"), 1, kLongestThresholdMs).value_or(defaults.greenBelow);
  t.redFrom = wholeNumberIn(readValue(readSetting, "Red From"), 1, kLongestThresholdMs).value_or(defaults.redFrom);
  if (t.greenBelow >= t.redFrom) return defaults;
  return t;
}

ping::ProbeChoice readProbeChoice(const overlay::ReadSettingFn& readSetting, std::FILE* warnTo) {
  const std::string text = readValue(readSetting, "Probe").toStdString();
  if (const auto choice = ping::parseProbeChoice(text)) return *choice;
  if (warnTo) {
    std::fprintf(warnTo, "velmora: \"Probe\" is \"%s\", not auto, icmp or tcp:PORT; using auto\n", text.c_str());
    std::fflush(warnTo);
  }
  return {};
}

void readSettings(const overlay::ReadSettingFn& readSetting, SettingsRecord& s) {
  auto read = [&](const char* name) {
    return readSetting ? readSetting(overlay::kAppName, QString::fromLatin1(name)) : QString();
  };
  core::assignIfConverted(s.NotFirstRun, booleanOf(read("Not First Run")));
  core::assignIfConverted(s.Top, integerOf(read("Top")));
  core::assignIfConverted(s.Left, integerOf(read("Left")));
  s.IP = read("IP");
  core::assignIfConverted(s.Sec, integerOf(read("Sec")));
  core::assignIfConverted(s.Bytes, integerOf(read("Bytes")));
  core::assignIfConverted(s.TTL, integerOf(read("TTL")));
  core::assignIfConverted(s.Timeout, integerOf(read("Timeout")));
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
  s.Thresholds = readLatencyThresholds(readSetting);
  s.HistoryDays = wholeNumberIn(read("History Days"), 1, kLongestHistoryDays).value_or(30);
  s.MetricsListen = read("Metrics Listen").trimmed();
  s.Probe = readProbeChoice(readSetting);
  core::assignIfConverted(s.ProbeGateway, booleanOf(read("Probe Gateway")));
}

std::optional<std::int16_t> readWindowsStartup(const overlay::ReadSettingFn& readSetting) {
  if (!readSetting) return std::nullopt;
  return core::toInteger(readSetting(overlay::kAppName, QStringLiteral("Windows Startup")).toStdString());
}

}  // namespace app
