// Text helpers with the original language's meaning: Trim removes blanks
// only (not tabs), comparisons "without regard to case" fold ASCII letters.
#pragma once

#include <string>
#include <string_view>

namespace core {

std::string trimBlanks(std::string_view text);
std::string upperAscii(std::string_view text);
bool equalsNoCase(std::string_view a, std::string_view b);

}  // namespace core
