/*
 * Checks that once the Qt application's palette is installed as the colour source, the button
 * face, button shadow and 3D highlight colours come from its Button, Dark and Light roles. Codes
 * with no matching role keep the classic scheme.
 */
#include "platform/syscolors/SystemColors.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

TEST(SystemColors, ApplicationPaletteDrivesSystemColours) {
  int argc = 1;
  char name[] = "syscolors_tests";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  QPalette palette;
  palette.setColor(QPalette::Button, QColor(1, 2, 3));
  palette.setColor(QPalette::Dark, QColor(10, 20, 30));
  palette.setColor(QPalette::Light, QColor(250, 251, 252));
  QGuiApplication::setPalette(palette);
  platform::installApplicationPaletteColors();

  EXPECT_EQ(core::translateColor(core::kButtonFace), core::rgb(1, 2, 3));
  EXPECT_EQ(core::translateColor(core::kButtonShadow), core::rgb(10, 20, 30));
  EXPECT_EQ(core::translateColor(core::k3DHighlight), core::rgb(250, 251, 252));
  // No palette role: the classic scheme.
  EXPECT_EQ(core::translateColor(0x80000001), core::classicSystemColor(core::kColorBackground));
  // Sets an empty provider so the palette from this short-lived application is not consulted by
  // later tests.
  core::setSystemColorProvider({});
}

}  // namespace
