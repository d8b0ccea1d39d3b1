// UTF-8 <-> UTF-16LE for expandable text, which the file keeps as UTF-16LE
// bytes like the original export layout while callers see UTF-8.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::registry {

bool isValidUtf8(std::string_view bytes);

// Invalid sequences become U+FFFD; NUL bytes become NUL code units.
std::vector<std::uint8_t> utf8ToUtf16le(std::string_view bytes);

// An odd trailing byte or an unpaired surrogate makes *ok false and is
// replaced by U+FFFD, so everything else is still kept.
std::vector<std::uint8_t> utf16leToUtf8(const std::vector<std::uint8_t>& bytes, bool* ok);

}  // namespace platform::registry
