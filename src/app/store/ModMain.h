// Where every setting of the program is read and written:
// HKEY_CURRENT_USER\SOFTWARE\Kestrune\<section>, always as text.
#pragma once

#include <string>

namespace app::ModMain {

// The stored text, or "" when it is missing or blank.
std::string ReadSetting(const std::string& section, const std::string& valueName);

// True when the value was stored.
bool WriteSetting(const std::string& section, const std::string& valueName, const std::string& data);

}  // namespace app::ModMain
