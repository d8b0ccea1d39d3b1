// Text helpers with the original language's meaning: Trim removes blanks
// only (not tabs), comparisons "without regard to case" fold ASCII letters.
#pragma once

#include <string>
#include <string_view>

namespace core {

std::string trimBlanks(std::string_view text);
// A UTF-8 text without the white space at its ends, white space as Unicode
// defines it (tabs, line ends, no-break and wide spaces, U+0085, U+2028,
// U+2029): the values typed in the Qt options page were always trimmed so,
// and a headless reader of the same values must accept the same texts.
std::string_view trimWhiteSpace(std::string_view utf8);
std::string upperAscii(std::string_view text);
bool equalsNoCase(std::string_view a, std::string_view b);

}  // namespace core
