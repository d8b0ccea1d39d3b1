/*
 * Turns a Variant into text or a 32-bit integer by testing which alternative it holds; text
 * numbers go through core::toLong, and the empty alternative yields "" or 0.
 */
#include "app/store/Variant.h"

#include "core/Numbers.h"

namespace app {

std::string variantText(const Variant& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* number = std::get_if<std::int32_t>(&value)) return std::to_string(*number);
  return {};
}

std::optional<std::int32_t> variantLong(const Variant& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return core::toLong(*text);
  if (const auto* number = std::get_if<std::int32_t>(&value)) return *number;
  return 0;
}

}  // namespace app
