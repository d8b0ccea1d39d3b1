// Where every setting of the program is read and written:
// HKEY_CURRENT_USER\SOFTWARE\Kestrune\<section>, always as text.
#pragma once

#include "platform/registry/RegistryTypes.h"

#include <string>
#include <utility>
#include <vector>

namespace app::ModMain {

// The stored text, or "" when it is missing or blank.
std::string ReadSetting(const std::string& section, const std::string& valueName);

// True when the value was stored.
bool WriteSetting(const std::string& section, const std::string& valueName, const std::string& data);

// Stores every (name, text) pair in the given order with one replacement of
// the store. Returns the store's status: 0 when all were stored, otherwise
// why none was (see platform::registry::statusText).
platform::registry::LONG WriteSettings(const std::string& section,
                                       const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace app::ModMain
