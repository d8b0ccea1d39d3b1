// Reads the stored settings into the settings record, in the order they are
// stored and with the record's parsing rules: a text that does not convert
// leaves the field as it was (0 or False at start-up, which means unset).
#pragma once

#include "app/settings/SettingsRecord.h"

#include <cstdint>
#include <optional>

namespace app {

void readSettings(const overlay::ReadSettingFn& readSetting, SettingsRecord& settings);

// "Windows Startup" as the 16-bit value of the start-up box; nullopt when the
// stored text does not convert.
std::optional<std::int16_t> readWindowsStartup(const overlay::ReadSettingFn& readSetting);

}  // namespace app
