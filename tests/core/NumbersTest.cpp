/*
 * Table-driven tests pin down the core number, text and twip helpers: half-to-even rounding,
 * whole-text parsing with &H and &O prefixes, and range-checked conversions that return no value
 * instead of wrapping. They also cover boolean text, leading-number scanning, truncation versus
 * floor, and the pixel and twip scaling. Each loop streams its input after a failed EXPECT, so the
 * message names the case that failed.
 */
#include "core/Numbers.h"
#include "core/Text.h"
#include "core/Twips.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Numbers, RoundHalfEven) {
  struct Case { double in, out; };
  // Halves go to the even neighbour: 3015.5 becomes 3016, 3014.5 becomes 3014 and -3.5 becomes -4,
  // while values just off the half, such as 2.4999 and 2.5001, round normally.
  for (auto c : {Case{3015.5, 3016}, {3014.5, 3014}, {2.5, 2}, {-2.5, -2}, {-3.5, -4}, {0.5, 0},
                 {1.5, 2}, {2.4999, 2}, {2.5001, 3}, {-0.4, 0}, {7, 7}})
    EXPECT_EQ(core::roundHalfEven(c.in), c.out) << c.in;
}

TEST(Numbers, ParseNumberWholeText) {
  struct Case { const char* text; std::optional<double> value; };
  const Case cases[] = {
      {"12", 12},       {"  12  ", 12},   {"\t-7 ", -7},    {"+3", 3},        {"3015.5", 3015.5},
      {".5", 0.5},      {"1e3", 1000},    {"&HFF", 255},    {"&hff", 255},    {"&O17", 15},
      {"&HFFFFFFFF", -1}, {"", std::nullopt}, {"   ", std::nullopt}, {"abc", std::nullopt},
      {"12abc", std::nullopt}, {"1 2", std::nullopt}, {"-", std::nullopt}, {".", std::nullopt},
      {"&H", std::nullopt}, {"&HG", std::nullopt}, {"1e", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(core::parseNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(Numbers, RangeConversionsFailInsteadOfWrapping) {
  // toLong rounds half to even before the range check, so 3015.5 gives 3016 and 3014.5 gives 3014.
  EXPECT_EQ(core::toLong("3015.5"), 3016);
  EXPECT_EQ(core::toLong("3014.5"), 3014);
  EXPECT_EQ(core::toLong(" 2147483647 "), 2147483647);
  // One past the 32-bit maximum gives an empty result rather than a wrapped negative.
  EXPECT_EQ(core::toLong("2147483648"), std::nullopt);
  // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int before negation.
  EXPECT_EQ(core::toLong("-2147483648"), -2147483647 - 1);
  EXPECT_EQ(core::toLong("x"), std::nullopt);
  EXPECT_EQ(core::toInteger("32767"), 32767);
  EXPECT_EQ(core::toInteger("32768"), std::nullopt);
  EXPECT_EQ(core::toInteger("-32768.4"), -32768);
  EXPECT_EQ(core::toByte("255"), 255);
  // The range check applies to the rounded value, so -32768.4 fits a 16-bit integer, 254.5 rounds
  // down to 254, and -0.4 rounds to zero and is a valid byte while -1 is not.
  EXPECT_EQ(core::toByte("255.5"), std::nullopt);  // rounds to 256
  EXPECT_EQ(core::toByte("254.5"), 254);
  EXPECT_EQ(core::toByte("-0.4"), 0);
  EXPECT_EQ(core::toByte("-1"), std::nullopt);
  EXPECT_EQ(core::toByte("300"), std::nullopt);
  // toLong also takes a double, and a NaN input gives no value.
  EXPECT_EQ(core::toLong(std::nan("")), std::nullopt);
}

TEST(Numbers, BooleanText) {
  struct Case { const char* text; std::optional<bool> value; };
  // Words match without regard to case and after trimming; numeric text maps zero (even " 0.0 ")
  // to false and any other number, including -1, to true; anything else gives no value.
  const Case cases[] = {{"True", true},   {"true", true},    {" TRUE ", true}, {"False", false},
                        {"fAlSe", false}, {"0", false},      {"1", true},      {"-1", true},
                        {" 0.0 ", false}, {"", std::nullopt}, {"yes", std::nullopt},
                        {"Truex", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(core::toBoolean(c.text), c.value) << '"' << c.text << '"';
}

TEST(Numbers, AssignIfConvertedLeavesTargetOnFailure) {
  std::int32_t target = 42;
  // On a failed conversion the call reports false and the target keeps 42.
  EXPECT_FALSE(core::assignIfConverted(target, core::toLong("nope")));
  EXPECT_EQ(target, 42);
  EXPECT_TRUE(core::assignIfConverted(target, core::toLong(" 7 ")));
  EXPECT_EQ(target, 7);
}

TEST(Numbers, LeadingNumber) {
  struct Case { const char* text; double value; };
  // Scanning stops at the first character that cannot continue a number: "1e2x" reads 100 but
  // "1ex" reads 1, because the exponent has no digits; "  4 5x" reads 45, so inner blanks are
  // skipped; no number at all reads 0.
  const Case cases[] = {{"32", 32},     {"32 bytes", 32}, {"  4 5x", 45}, {"abc", 0},  {"", 0},
                        {"-12.5kg", -12.5}, {"&HFFz", 255}, {"1e2x", 100}, {"1ex", 1}, {".5.5", 0.5},
                        {"\t\n7", 7}};
  for (const auto& c : cases) EXPECT_EQ(core::leadingNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(Numbers, FixIntAndIntegerDivision) {
  // fix truncates toward zero and intFloor rounds down, so the two differ only for negative
  // fractions.
  EXPECT_EQ(core::fix(-2.7), -2);
  EXPECT_EQ(core::intFloor(-2.7), -3);
  EXPECT_EQ(core::fix(2.7), 2);
  EXPECT_EQ(core::intFloor(2.7), 2);
  // intDiv truncates toward zero (-7 / 2 = -3.5 gives -3) and returns no value for a zero divisor
  // instead of failing.
  EXPECT_EQ(core::intDiv(-7, 2), -3);
  EXPECT_EQ(core::intDiv(7, -2), -3);
  EXPECT_EQ(core::intDiv(7, 0), std::nullopt);
}

TEST(Numbers, TextOfNumbers) {
  EXPECT_EQ(core::booleanText(true), "True");
  EXPECT_EQ(core::booleanText(false), "False");
  EXPECT_EQ(core::singleText(2700.0f), "2700");
  EXPECT_EQ(core::singleText(2700.5f), "2700.5");
}

TEST(Text, TrimAndCase) {
  // Only spaces are trimmed here: the trailing tab stays.
  EXPECT_EQ(core::trimBlanks("  a b\t "), "a b\t");
  EXPECT_TRUE(core::equalsNoCase("Software\\Run", "SOFTWARE\\run"));
  EXPECT_FALSE(core::equalsNoCase("a", "ab"));
}

TEST(Twips, FifteenPerPixel) {
  // At 15 twips per pixel, 1830 / 15 = 122; 29 twips is 1.93 pixels and gives 1, so the count is
  // truncated, not rounded.
  EXPECT_EQ(core::pixelsFromTwips(1830), 122);
  EXPECT_EQ(core::pixelsFromTwips(29), 1);
  EXPECT_EQ(core::twipsFromPixels(122), 1830);
}

}  // namespace
