/*
 * Converts between UTF-8 and UTF-16LE byte vectors by way of code points: decodeUtf8 reads one
 * code point and clears a valid flag on malformed input, while appendUtf8 and appendUnit write one
 * code point or one 16-bit unit. The public functions loop over their input with these helpers.
 * Bad input never stops a conversion; it becomes U+FFFD and is reported through the flag or ok.
 */
#include "platform/registry/TextEncoding.h"

namespace platform::registry {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at bytes[i]; advances i. Returns kReplacement
// (advancing one byte) for anything malformed, overlong or a surrogate.
char32_t decodeUtf8(std::string_view bytes, std::size_t& i, bool& valid) {
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  int extra = 0;
  char32_t cp = 0;
  // An ASCII byte is a complete sequence and cannot be malformed.
  if (b0 < 0x80) { ++i; return b0; }
  if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; }
  else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; }
  else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; }
  else { ++i; valid = false; return kReplacement; }
  // The sequence needs bytes up to i + extra; e.g. a lead byte 0xE2 that is second to last has
  // only one of its two continuation bytes, so it fails here.
  if (i + static_cast<std::size_t>(extra) >= bytes.size()) {  // sequence cut off by the end
    ++i; valid = false; return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) { ++i; valid = false; return kReplacement; }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Indexed by continuation count, this rejects overlong forms; e.g. C0 80 decodes to 0, below the
  // two-byte minimum 0x80.
  static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i; valid = false; return kReplacement;
  }
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

void appendUtf8(std::vector<std::uint8_t>& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<std::uint8_t>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<std::uint8_t>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<std::uint8_t>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<std::uint8_t>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
  }
}

void appendUnit(std::vector<std::uint8_t>& out, char32_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  bool valid = true;
  // The loop ends at the first malformed sequence, since nothing sets valid again once it is
  // cleared.
  for (std::size_t i = 0; i < bytes.size() && valid;) decodeUtf8(bytes, i, valid);
  return valid;
}

std::vector<std::uint8_t> utf8ToUtf16le(std::string_view bytes) {
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size() * 2);
  bool valid = true;
  for (std::size_t i = 0; i < bytes.size();) {
    const char32_t cp = decodeUtf8(bytes, i, valid);
    // Code points beyond U+FFFF become a surrogate pair; e.g. U+1F600 gives 0xD83D then 0xDE00.
    if (cp >= 0x10000) {
      appendUnit(out, 0xD800 + ((cp - 0x10000) >> 10));
      appendUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      appendUnit(out, cp);
    }
  }
  return out;
}

std::vector<std::uint8_t> utf16leToUtf8(const std::vector<std::uint8_t>& bytes, bool* ok) {
  bool valid = bytes.size() % 2 == 0;
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size());
  const std::size_t units = bytes.size() / 2;
  auto unitAt = [&](std::size_t k) { return static_cast<char32_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8)); };
  for (std::size_t k = 0; k < units; ++k) {
    const char32_t u = unitAt(k);
    // A high surrogate is combined only when the next unit is a low surrogate; the extra ++k then
    // consumes both units.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && unitAt(k + 1) >= 0xDC00 && unitAt(k + 1) <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unitAt(k + 1) - 0xDC00));
      ++k;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      valid = false;
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, u);
    }
  }
  // The odd byte never belongs to a unit, because units rounds down, so only this U+FFFD records
  // it.
  if (bytes.size() % 2 != 0) appendUtf8(out, kReplacement);
  if (ok) *ok = valid;
  return out;
}

}  // namespace platform::registry
