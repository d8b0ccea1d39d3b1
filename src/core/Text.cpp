#include "core/Text.h"

#include <cstdint>

namespace core {
namespace {

bool isWhiteSpace(std::uint32_t c) {
  if (c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0) return true;
  // Unicode's space, line and paragraph separators.
  return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::uint32_t continuation(unsigned char byte) { return byte & 0x3Fu; }

// The length in bytes of the white-space character text starts with, 0 when
// it starts with anything else. Every such character is at most 3 bytes.
std::size_t leadingSpaceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return isWhiteSpace(b0) ? 1 : 0;
  if ((b0 & 0xE0u) == 0xC0u && text.size() >= 2 && (static_cast<unsigned char>(text[1]) & 0xC0u) == 0x80u)
    return isWhiteSpace(((b0 & 0x1Fu) << 6) | continuation(static_cast<unsigned char>(text[1]))) ? 2 : 0;
  if ((b0 & 0xF0u) == 0xE0u && text.size() >= 3 && (static_cast<unsigned char>(text[1]) & 0xC0u) == 0x80u &&
      (static_cast<unsigned char>(text[2]) & 0xC0u) == 0x80u)
    return isWhiteSpace(((b0 & 0x0Fu) << 12) | (continuation(static_cast<unsigned char>(text[1])) << 6) |
                        continuation(static_cast<unsigned char>(text[2])))
               ? 3
               : 0;
  return 0;
}

// The same at the end: the last one, two or three bytes read as one whole
// character.
std::size_t trailingSpaceLength(std::string_view text) {
  for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
    const std::string_view tail = text.substr(text.size() - length);
    if ((static_cast<unsigned char>(tail[0]) & 0xC0u) == 0x80u) continue;  // inside a character
    return leadingSpaceLength(tail) == length ? length : 0;
  }
  return 0;
}

}  // namespace

std::string trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

std::string_view trimWhiteSpace(std::string_view utf8) {
  while (const std::size_t n = leadingSpaceLength(utf8)) utf8.remove_prefix(n);
  while (const std::size_t n = trailingSpaceLength(utf8)) utf8.remove_suffix(n);
  return utf8;
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && upperAscii(a) == upperAscii(b);
}

}  // namespace core
