/*
 * Turns each stored text from a SettingSource into a typed value by its StoredValue entry, and
 * falls back to the entry's defaultText when the text is refused. readProbeSettings calls the
 * single-value readers one after another, each fetching its value by name from the source. Of
 * these readers, only readProbeChoice writes a warning. Defaults are dereferenced without a check,
 * so every entry's defaultText must pass its own parse.
 */
#include "settings/ProbeSettingsReader.h"

#include "core/Numbers.h"
#include "core/Text.h"
#include "settings/ProbeSideValues.h"

namespace settings {
namespace {

std::string storedText(const SettingSource& source, const StoredValue& value) {
  return source.text(value.name);
}

// A DesignNumber in force: the stored number unless it is unset.
std::int32_t designNumber(const SettingSource& source, const StoredValue& value) {
  // accepts refuses both 0 and text that does not convert, so a stored "0" or "abc" for Sec yields
  // the default 5.
  const std::string text = storedText(source, value);
  return *core::toLong(accepts(value, text) ? std::string_view(text) : value.defaultText);
}

std::int32_t defaultWholeNumber(const StoredValue& value) {
  // The default is parsed with the entry's own bounds; for GreenBelow, "150" within 1..600000
  // gives 150.
  return *wholeNumberIn(value.defaultText, value.low, value.high);
}

}  // namespace

std::optional<std::int32_t> readNumber(const SettingSource& source, const StoredValue& value) {
  // Unlike designNumber, nothing is filtered here: "0" comes back as 0, and only unconvertible
  // text gives nullopt.
  return core::toLong(storedText(source, value));
}

std::int32_t readWholeNumber(const SettingSource& source, const StoredValue& value) {
  // For HistoryDays, " 45 " gives 45, while "0" or "40000" (outside 1..36500) gives the default
  // 30.
  if (const auto number = wholeNumberIn(storedText(source, value), value.low, value.high)) return *number;
  return defaultWholeNumber(value);
}

bool readFlag(const SettingSource& source, const StoredValue& value) {
  // Text that is neither a boolean word nor a number takes the entry's default flag.
  if (const auto flag = core::toBoolean(storedText(source, value))) return *flag;
  return *core::toBoolean(value.defaultText);
}

std::string readTrimmedText(const SettingSource& source, const StoredValue& value) {
  // There is no default here: a missing value stays the empty text.
  return std::string(core::trimWhiteSpace(storedText(source, value)));
}

ping::LatencyThresholds readLatencyThresholds(const SettingSource& source) {
  const ping::LatencyThresholds defaults{defaultWholeNumber(value::GreenBelow), defaultWholeNumber(value::RedFrom)};
  const ping::LatencyThresholds t{readWholeNumber(source, value::GreenBelow), readWholeNumber(source, value::RedFrom)};
  // Equal values count as out of order too: a green of 300 and a red of 300, or 400 and 300, both
  // give the defaults 150 and 300.
  if (t.greenBelow >= t.redFrom) return defaults;
  return t;
}

ping::ProbeChoice readProbeChoice(const SettingSource& source, std::FILE* warnTo) {
  const std::string text = storedText(source, value::Probe);
  if (const auto choice = ping::parseProbeChoice(text)) return *choice;
  if (warnTo) {
    std::fprintf(warnTo, "velmora: \"Probe\" is \"%s\", not auto, icmp or tcp:PORT; using auto\n", text.c_str());
    // Flushed so the warning appears at once even on a buffered stream.
    std::fflush(warnTo);
  }
  // The fallback parses the entry's default text, so it is the same choice a missing value gets.
  return *ping::parseProbeChoice(std::string(value::Probe.defaultText));
}

insight::AlertRules readAlertRules(const SettingSource& source) {
  insight::AlertRules rules;
  rules.enabled = readFlag(source, value::Alerts);
  rules.redProbes = readWholeNumber(source, value::AlertRedProbes);
  rules.lossPercent = readWholeNumber(source, value::AlertLossPercent);
  rules.goodProbes = readWholeNumber(source, value::AlertGoodProbes);
  return rules;
}

ProbeSettings readProbeSettings(const SettingSource& source, std::FILE* warnTo) {
  ProbeSettings s;
  const std::string target = storedText(source, value::IP);
  // An empty target or "0" takes the entry's default target.
  s.target = accepts(value::IP, target) ? target : std::string(value::IP.defaultText);
  s.periodSeconds = designNumber(source, value::Sec);
  s.payloadBytes = designNumber(source, value::Bytes);
  s.timeToLive = designNumber(source, value::TTL);
  s.timeoutMs = designNumber(source, value::Timeout);
  s.thresholds = readLatencyThresholds(source);
  s.probe = readProbeChoice(source, warnTo);
  s.probeGateway = readFlag(source, value::ProbeGateway);
  s.probePath = readFlag(source, value::ProbePath);
  s.historyDays = readWholeNumber(source, value::HistoryDays);
  s.metricsListen = readTrimmedText(source, value::MetricsListen);
  s.alerts = readAlertRules(source);
  return s;
}

}  // namespace settings
