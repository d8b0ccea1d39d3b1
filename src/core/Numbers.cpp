/*
 * Parses and converts numbers. parseNumber trims blanks and tabs, tries an &H or &O radix literal
 * and otherwise a decimal with optional sign, fraction and e or d exponent; it succeeds only when
 * the whole text is used. The to* converters round half to even and return nullopt for results
 * outside the target type. leadingNumber instead strips whitespace and takes whatever number
 * starts the text, giving 0 when none does.
 */
#include "core/Numbers.h"

#include "core/Text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

namespace core {
namespace {

// Numeric text may be surrounded by blanks and tabs.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimSpace(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // 99 exceeds every radix, so a non-digit ends the radix loop.
  return 99;
}

// Reads a number at the start of text; returns the value and how many
// characters it used (0 when no number starts there). Radix literals read
// as 32-bit two's complement when they have eight hex digits ("&HFFFFFFFF" is
// -1), as the original language does.
struct Scan {
  double value = 0;
  std::size_t used = 0;
};

Scan scanRadix(std::string_view text) {
  if (text.size() < 2 || text[0] != '&') return {};
  const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
  const int radix = kind == 'H' ? 16 : kind == 'O' ? 8 : 0;
  if (radix == 0) return {};
  std::size_t i = 2;
  std::uint64_t acc = 0;
  // The loop stops once acc passes 32 bits, reading at most one extra digit, so nine significant
  // hex digits make the whole literal fail.
  while (i < text.size() && digitValue(text[i]) < radix && acc <= 0xFFFFFFFFu) {
    acc = acc * static_cast<unsigned>(radix) + static_cast<unsigned>(digitValue(text[i]));
    ++i;
  }
  if (i == 2 || acc > 0xFFFFFFFFu) return {};
  double value = static_cast<double>(acc);
  // Values above 0x7FFFFFFF are read as signed 32-bit: &H80000000 gives -2147483648, and octal
  // follows the same rule.
  if (acc > 0x7FFFFFFFu) value = static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(acc)));
  return {value, i};
}

Scan scanDecimal(std::string_view text) {
  std::size_t i = 0;
  std::string digits;
  // The accepted characters are copied into their own string, with d rewritten as e, so strtod
  // sees only what was scanned.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) digits += text[i++];
  std::size_t mantissaDigits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) { digits += text[i++]; ++mantissaDigits; }
  if (i < text.size() && text[i] == '.') {
    digits += text[i++];
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) { digits += text[i++]; ++mantissaDigits; }
  }
  // A lone sign or point is not a number: "-" and "." give used 0.
  if (mantissaDigits == 0) return {};
  // An exponent counts only when digits follow it.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    std::size_t expDigits = 0;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) { exponent += text[j++]; ++expDigits; }
    // "1e" or "1e+" keep only the "1" and stop before the e, so parseNumber then fails on the
    // leftover text.
    if (expDigits > 0) { digits += exponent; i = j; }
  }
  return {std::strtod(digits.c_str(), nullptr), i};
}

Scan scanNumber(std::string_view text) {
  Scan radix = scanRadix(text);
  // Text starting with & that is not a valid literal falls through to the decimal scan, which
  // finds no digits.
  return radix.used ? radix : scanDecimal(text);
}

template <typename T>
std::optional<T> toRange(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // Rounding comes before the range check: 32767.5 rounds to 32768 and fails for Integer, while
  // -0.5 rounds to 0 and passes for Byte.
  const double rounded = roundHalfEven(value);
  if (rounded < static_cast<double>(std::numeric_limits<T>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<T>::max()))
    return std::nullopt;
  return static_cast<T>(rounded);
}

template <typename T>
std::optional<T> textToRange(std::string_view text) {
  auto number = parseNumber(text);
  if (!number) return std::nullopt;
  return toRange<T>(*number);
}

}  // namespace

double roundHalfEven(double value) {
  // Spelled out rather than left to the FPU rounding mode, so no library call
  // that changes the mode can change what a stored setting means.
  const double down = std::floor(value);
  const double diff = value - down;
  // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2.
  if (diff < 0.5) return down;
  if (diff > 0.5) return down + 1;
  return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

std::optional<double> parseNumber(std::string_view text) {
  text = trimSpace(text);
  if (text.empty()) return std::nullopt;
  const Scan scan = scanNumber(text);
  // Trailing characters fail the parse: "12abc" uses only 2 of its 5 characters.
  if (scan.used == 0 || scan.used != text.size()) return std::nullopt;
  return scan.value;
}

std::optional<std::int32_t> toLong(double value) { return toRange<std::int32_t>(value); }
std::optional<std::int16_t> toInteger(double value) { return toRange<std::int16_t>(value); }
std::optional<std::uint8_t> toByte(double value) { return toRange<std::uint8_t>(value); }
std::optional<std::int32_t> toLong(std::string_view text) { return textToRange<std::int32_t>(text); }
std::optional<std::int16_t> toInteger(std::string_view text) { return textToRange<std::int16_t>(text); }
std::optional<std::uint8_t> toByte(std::string_view text) { return textToRange<std::uint8_t>(text); }

std::optional<bool> toBoolean(std::string_view text) {
  const std::string_view trimmed = trimSpace(text);
  // "true" and "false" match in any case; otherwise a number that parses is true unless it is
  // zero, so "0.0" is false and "-1" true.
  if (equalsNoCase(trimmed, "true")) return true;
  if (equalsNoCase(trimmed, "false")) return false;
  auto number = parseNumber(trimmed);
  if (!number) return std::nullopt;
  return *number != 0;
}

double leadingNumber(std::string_view text) {
  std::string squeezed;
  squeezed.reserve(text.size());
  // Spaces, tabs and newlines are removed anywhere in the text, so "1 2 3x" reads as 123.
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') squeezed += c;
  return scanNumber(squeezed).value;
}

// fix truncates toward zero and intFloor rounds toward minus infinity: -2.5 gives -2 and -3
// respectively.
double fix(double value) { return std::trunc(value); }
double intFloor(double value) { return std::floor(value); }

std::optional<std::int64_t> intDiv(std::int64_t dividend, std::int64_t divisor) {
  if (divisor == 0) return std::nullopt;
  // The minimum int64 divided by -1 overflows in C++, so it is refused like a division by zero.
  if (dividend == std::numeric_limits<std::int64_t>::min() && divisor == -1) return std::nullopt;
  return dividend / divisor;  // C++ division truncates toward zero
}

std::string booleanText(bool value) { return value ? "True" : "False"; }

std::string singleText(float value) {
  char buffer[64];
  // %.7g keeps up to seven significant digits, about a float's precision: a float one third prints
  // as 0.3333333.
  std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(value));
  return buffer;
}

}  // namespace core
