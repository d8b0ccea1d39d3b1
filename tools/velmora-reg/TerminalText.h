// Stored text made safe to print on a terminal. A value's data or a name can
// hold anything (a hand-edited file, another program), and printed raw an
// ESC or CSI sequence would move the cursor, retitle the window or hide the
// lines around it.
#pragma once

#include <string>
#include <string_view>

namespace regtool {

// Ordinary text and valid UTF-8 stay as they are. Escaped, in the C forms:
//   - C0 controls and DEL (bytes 00-1F, 7F): \xNN, e.g. ESC -> \x1b, tab -> \x09
//   - C1 controls (U+0080-U+009F, which some terminals obey): \u0080 ... \u009f
//   - bytes that are not valid UTF-8: \xNN, e.g. a lone 9b -> \x9b
// A backslash is left alone, since paths are common data; so "\x1b" in the
// output is an escape or those four characters, as the data said.
std::string terminalText(std::string_view text);

}  // namespace regtool
