// The value a registry read yields and a write takes: text, a 32-bit
// integer, or nothing at all (a value that was not read).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace app {

using Variant = std::variant<std::monostate, std::string, std::int32_t>;

// The text form: integers in decimal, nothing as "".
std::string variantText(const Variant& value);

// The 32-bit integer form: text converts as a number (halves to even) and
// fails when it is not one or out of range; nothing is 0.
std::optional<std::int32_t> variantLong(const Variant& value);

}  // namespace app
