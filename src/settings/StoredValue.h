// One stored value as the probe side reads it: its name in the store, how
// its text is read and checked, and what a missing or refused text means.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace settings {

enum class ValueKind {
  // One of the original's values, filled into the settings window at start:
  // an empty text or "0" leaves the design's text in force.
  DesignText,
  // The same for a number read as the original reads numbers (blanks, signs,
  // decimals rounded halves to even): 0, or a text that does not convert,
  // leaves the design's number in force.
  DesignNumber,
  // "True" or "False" in any case, or a number (0 is False).
  Flag,
  // Digits only, blanks around allowed, from low to high.
  WholeNumber,
  // "auto", "icmp" or "tcp:PORT".
  ProbeMethod,
  // Any text; white space at its ends does not count. Its user checks it.
  TrimmedText,
};

struct StoredValue {
  std::string_view name;
  ValueKind kind;
  // What a missing or refused text means, as it would be stored.
  std::string_view defaultText;
  std::int32_t low = 0;   // WholeNumber only
  std::int32_t high = 0;  // WholeNumber only
};

// A whole number of digits only (white space around allowed) from low to
// high; the readers and the options page check a value with this one rule,
// so the page never accepts what a reader would then replace by its default.
std::optional<std::int32_t> wholeNumberIn(std::string_view text, std::int32_t low, std::int32_t high);

// Whether text passes the value's check, that is whether a reader uses it
// rather than the default.
bool accepts(const StoredValue& value, std::string_view text);

}  // namespace settings
