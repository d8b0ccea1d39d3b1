/*
 * Checks colour translation. Plain RGB values pass with the high byte below the system flag
 * dropped. System colours map through the classic table or an installed provider. Invalid values
 * give 0 from translateColor and nullopt from tryTranslateColor.
 */
#include "core/Colors.h"

#include <gtest/gtest.h>

namespace {

TEST(Colors, TranslatePlainAndSystemColours) {
  core::setSystemColorProvider({});
  EXPECT_EQ(core::translateColor(0x00123456), 0x00123456u);
  EXPECT_EQ(core::translateColor(0x7F123456), 0x00123456u);  // high byte below the flag ignored
  EXPECT_EQ(core::translateColor(core::kButtonFace), core::classicSystemColor(core::kColorButtonFace));
  EXPECT_EQ(core::translateColor(0x800000FF), 0u);  // unknown index
  EXPECT_EQ(core::translateColor(0x80010005), 0u);  // not a valid system value

  // The provider returns 0x010000 × index, so each result exposes the index asked for: 16 for
  // kButtonShadow and 20 for k3DHighlight.
  core::setSystemColorProvider([](int index) { return static_cast<core::OleColor>(0x010000 * index); });
  EXPECT_EQ(core::translateColor(core::kButtonShadow), 0x100000u);
  EXPECT_EQ(core::translateColor(core::k3DHighlight), 0x140000u);
  // Removing the provider again keeps later tests on the classic table.
  core::setSystemColorProvider({});
}

TEST(Colors, TryTranslateRefusesWhatIsNoColour) {
  EXPECT_EQ(core::tryTranslateColor(0x00123456), 0x123456u);
  EXPECT_EQ(core::tryTranslateColor(core::kButtonFace),
            core::classicSystemColor(core::kColorButtonFace));
  EXPECT_EQ(core::tryTranslateColor(0x02123456), 0x123456u);  // palette-relative RGB
  EXPECT_EQ(core::tryTranslateColor(0x800000FF), std::nullopt);  // unknown index
  EXPECT_EQ(core::tryTranslateColor(0x80010005), std::nullopt);  // stray middle bits
  EXPECT_EQ(core::tryTranslateColor(0x05000000), std::nullopt);  // no such colour form
  EXPECT_EQ(core::tryTranslateColor(0xFFFFFFFF), std::nullopt);
}

TEST(Colors, Components) {
  constexpr core::OleColor c = core::rgb(1, 2, 3);
  // rgb packs red into the low byte, giving &H00BBGGRR.
  static_assert(c == 0x030201);
  EXPECT_EQ(core::redOf(c), 1);
  EXPECT_EQ(core::greenOf(c), 2);
  EXPECT_EQ(core::blueOf(c), 3);
  EXPECT_TRUE(core::isSystemColor(core::k3DLight));
}

}  // namespace
