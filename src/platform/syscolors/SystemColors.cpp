/*
 * Maps system colour indices onto QPalette roles and installs that mapping as the provider core
 * asks for system colours.
 */
#include "platform/syscolors/SystemColors.h"

#include <QGuiApplication>
#include <QPalette>

namespace platform {
namespace {

core::OleColor fromQColor(const QColor& c) { return core::rgb(c.red(), c.green(), c.blue()); }

}  // namespace

core::OleColor systemColorFromPalette(const QPalette& p, int index) {
  using R = QPalette::ColorRole;
  // Every role but grey text is read from the Active colour group of the palette.
  auto role = [&](R r) { return fromQColor(p.color(QPalette::Active, r)); };
  switch (index) {
    case core::kColorWindow: return role(R::Base);
    case core::kColorWindowText: return role(R::Text);
    case core::kColorMenu: return role(R::Window);
    case core::kColorMenuText: return role(R::WindowText);
    case core::kColorHighlight: return role(R::Highlight);
    case core::kColorHighlightText: return role(R::HighlightedText);
    case core::kColorButtonFace: return role(R::Button);
    case core::kColorButtonShadow: return role(R::Dark);
    case core::kColorButtonText: return role(R::ButtonText);
    case core::kColorButtonHighlight: return role(R::Light);
    case core::kColor3DDarkShadow: return role(R::Shadow);
    case core::kColor3DLight: return role(R::Midlight);
    // Grey text has no role of its own; it is the Text colour of the Disabled group.
    case core::kColorGrayText: return fromQColor(p.color(QPalette::Disabled, R::Text));
    case core::kColorInfoText: return role(R::ToolTipText);
    case core::kColorInfoBackground: return role(R::ToolTipBase);
    // Any index without a case here, including ones outside the known range, gets
    // classicSystemColor's answer.
    default: return core::classicSystemColor(index);
  }
}

void installApplicationPaletteColors() {
  core::setSystemColorProvider([](int index) { return systemColorFromPalette(QGuiApplication::palette(), index); });
}

}  // namespace platform
