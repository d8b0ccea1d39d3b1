// Numeric semantics the whole program shares: how text becomes a number, how
// reals become integers (halves to the even neighbour), and the integer
// operators of the original design. Every subsystem calls these instead of
// re-deriving them, so a stored "3015.5" means the same everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// Rounds to the nearest whole number, halves to the even neighbour
// (3015.5 -> 3016, 3014.5 -> 3014, -2.5 -> -2).
double roundHalfEven(double value);

// The numeric value of a whole text: blanks around it are allowed, then an
// optional sign, digits with an optional decimal point and exponent, or an
// "&H" (hexadecimal) / "&O" (octal) literal. Anything else, the empty text
// included, does not convert.
std::optional<double> parseNumber(std::string_view text);

// Conversions that fail instead of wrapping: a real is rounded halves-to-even
// first, and a result outside the target range does not convert.
std::optional<std::int32_t> toLong(double value);
std::optional<std::int16_t> toInteger(double value);
std::optional<std::uint8_t> toByte(double value);
std::optional<std::int32_t> toLong(std::string_view text);
std::optional<std::int16_t> toInteger(std::string_view text);
std::optional<std::uint8_t> toByte(std::string_view text);

// Boolean text: "True" or "False" in any letter case (blanks around allowed),
// or a number (0 is False, anything else True).
std::optional<bool> toBoolean(std::string_view text);

// Assigns a conversion's result to target only when it converted, which is
// how a setting that does not parse keeps its previous value.
template <typename T, typename U>
bool assignIfConverted(T& target, const std::optional<U>& converted) {
  if (!converted) return false;
  target = static_cast<T>(*converted);
  return true;
}

// The leading number of a text: blanks, tabs and line feeds are skipped
// anywhere, then as much of a number as stands at the start is read
// ("12abc" -> 12, "  4 5x" -> 45, "abc" -> 0, "&HFF" -> 255).
double leadingNumber(std::string_view text);

// Fix drops the fraction (toward zero), Int rounds down (toward -infinity).
double fix(double value);
double intFloor(double value);

// Integer division truncating toward zero; a zero divisor yields nullopt.
std::optional<std::int64_t> intDiv(std::int64_t dividend, std::int64_t divisor);

// "True" / "False".
std::string booleanText(bool value);

// Decimal text of a single-precision number, as the design writes positions:
// whole values without a fraction ("2700"), others with up to 7 significant
// digits ("2700.5").
std::string singleText(float value);

}  // namespace core
