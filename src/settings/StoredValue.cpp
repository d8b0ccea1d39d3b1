/*
 * Decides whether a stored text replaces the default. wholeNumberIn parses a bounded digit string,
 * and accepts picks the check for each ValueKind.
 */
#include "settings/StoredValue.h"

#include "core/Numbers.h"
#include "core/Text.h"
#include "ping/ProbeChoice.h"

#include <string>

namespace settings {

std::optional<std::int32_t> wholeNumberIn(std::string_view text, std::int32_t low, std::int32_t high) {
  const std::string_view trimmed = core::trimWhiteSpace(text);
  // Nine digits stay below 2^31, so the value cannot overflow on the way.
  if (trimmed.empty() || trimmed.size() > 9) return std::nullopt;
  std::int32_t value = 0;
  for (char c : trimmed) {
    // Signs and inner blanks are refused, so "+5", "-1" and "1 0" give nullopt.
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // Range check after parsing: "0" against a low of 1 is refused.
  if (value < low || value > high) return std::nullopt;
  return value;
}

bool accepts(const StoredValue& value, std::string_view text) {
  switch (value.kind) {
    // Only the empty text and exactly "0" are refused; " 0" passes.
    case ValueKind::DesignText: return !text.empty() && text != "0";
    case ValueKind::DesignNumber: {
      const auto number = core::toLong(text);
      return number && *number != 0;
    }
    case ValueKind::Flag: return core::toBoolean(text).has_value();
    case ValueKind::WholeNumber: return wholeNumberIn(text, value.low, value.high).has_value();
    case ValueKind::ProbeMethod: return ping::parseProbeChoice(std::string(text)).has_value();
    case ValueKind::TrimmedText: return true;
  }
  // Reached only for a kind value outside the listed enumerators.
  return false;
}

}  // namespace settings
