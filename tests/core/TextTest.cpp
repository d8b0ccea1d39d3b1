// White space at the ends of a stored value: the options page trims with
// QString, a program without Qt with core::trimWhiteSpace; both must take
// the same texts, for every character there is.
#include "core/Text.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string utf8Of(char32_t c) { return QString::fromUcs4(&c, 1).toStdString(); }

TEST(TrimWhiteSpace, RemovesWhatQStringTrimmedRemovesForEveryCharacter) {
  int spaces = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // no character of its own
    const std::string one = utf8Of(c);
    const std::string text = one + one + "7" + one;
    const std::string expected = QString::fromStdString(text).trimmed().toStdString();
    ASSERT_EQ(std::string(core::trimWhiteSpace(text)), expected) << "U+" << std::hex << static_cast<unsigned>(c);
    if (expected == "7") ++spaces;
  }
  // The loop compared something: tab to carriage return, the space, U+0085,
  // U+00A0 and Unicode's separators are white space.
  EXPECT_GT(spaces, 20);
}

TEST(TrimWhiteSpace, KeepsTheInsideAndCutCharacters) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"\xC2\xA0" "42" "\xE3\x80\x80", "42"},        // no-break space, ideographic space
      {"4 2", "4 2"},                                 // inside stays
      {"\xE2\x80\xA8" "a\xE2\x80\xA9", "a"},         // line and paragraph separators
      {"\xA0" "1", "\xA0" "1"},                       // a lone continuation byte is no space
      {"1\xC2", "1\xC2"},                             // a cut character is no space
      {"\xE2\x80", "\xE2\x80"},
      {"\xE2\x80\x8B" "1", "\xE2\x80\x8B" "1"},      // zero-width space is not white space
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(core::trimWhiteSpace(c.text)), c.expected) << c.text;
}

}  // namespace
