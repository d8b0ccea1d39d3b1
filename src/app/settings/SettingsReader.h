// Reads the stored settings into the settings record, in the order they are
// stored and with the record's parsing rules: a text that does not convert
// leaves the field as it was (0 or False at start-up, which means unset).
// The probe side's values are read by their entries in the settings table.
#pragma once

#include "app/settings/SettingsRecord.h"
#include "settings/qt/StoreFunctions.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace app {

// The bounds the options page checks against and the reader applies.
inline constexpr std::int32_t kLongestThresholdMs = 600000;
inline constexpr std::int32_t kLongestHistoryDays = 36500;

// settings::wholeNumberIn for a text typed in a window.
std::optional<std::int32_t> wholeNumberIn(const QString& text, std::int32_t low, std::int32_t high);

void readSettings(const settings::ReadSettingFn& readSetting, SettingsRecord& settings);

// "Green Below" and "Red From": whole milliseconds, digits only. A value
// that is missing or not a whole number from 1 to 600000 takes its default
// (150, 300); when the two that result do not keep green below red, both
// take their defaults, so a half-edited pair never leaves the colours in a
// mix of old and new.
ping::LatencyThresholds readLatencyThresholds(const settings::ReadSettingFn& readSetting);

// "Probe": "auto" (also when missing or blank), "icmp" or "tcp:PORT". Any
// other text means auto, and warnTo is told so (the program reads its
// settings once, so the user hears it once).
ping::ProbeChoice readProbeChoice(const settings::ReadSettingFn& readSetting, std::FILE* warnTo = stderr);

// "Windows Startup" as the 16-bit value of the start-up box; nullopt when the
// stored text does not convert.
std::optional<std::int16_t> readWindowsStartup(const settings::ReadSettingFn& readSetting);

}  // namespace app
