// The overlay's appearance procedures: size, colours and font from the
// settings, rounded corners, always on top, and the transparency modes, each
// defined by the exact window-style values it leaves behind.
#include "overlay/FrmShowPing.h"

#include "overlay/ModTransControls.h"
#include "core/Numbers.h"

#include <QCoreApplication>

namespace overlay {
namespace {

// Changes only the z-order: size, position and activation stay as they are, and the window is
// shown.
constexpr std::uint32_t kOnTopFlags = platform::SWP_NOSIZE | platform::SWP_NOMOVE |
                                      platform::SWP_NOACTIVATE | platform::SWP_SHOWWINDOW;  // 0x53
static_assert(kOnTopFlags == 0x53);

// Empty when the text is not a recognised boolean; the callers then leave that font attribute
// unchanged.
std::optional<bool> booleanOf(const QString& text) { return core::toBoolean(text.toStdString()); }

}  // namespace

// The same corner value gives both the width and the height of the rounded corners' ellipse.
void FrmShowPing::setRoundRegion(std::int32_t corner) {
  // The region starts at pixel 1: the left column and the top row are cut.
  layered_.SetWindowRgn(gdi::Region::roundRect(1, 1, width(), height(), corner, corner), true);
}

// The size goes first, so that the region set at the end matches it. setHeightTwips treats the
// stored height as one row's height: it multiplies it by the row count and adds the strip.
void FrmShowPing::ApplySettings() {
  const OverlaySettings& settings = settingsWindow_.settings();
  setWidthTwips(settings.Width);
  setHeightTwips(settings.Height);

  setBackColor(settings.BackgroundColor);
  label1_->setBackColor(settings.BackgroundColor);
  label1_->setCaptionINColor(settings.TextColor);

  // Each font setting applies only when it is non-empty and, for the flags and the size, only when
  // it parses; otherwise the caption keeps its current value.
  if (!settings.FontName.isEmpty()) label1_->setFontName(settings.FontName);
  if (!settings.FontBold.isEmpty()) {
    if (const auto value = booleanOf(settings.FontBold)) label1_->setFontBold(*value);
  }
  if (!settings.FontItalic.isEmpty()) {
    if (const auto value = booleanOf(settings.FontItalic)) label1_->setFontItalic(*value);
  }
  if (!settings.FontStrikeThru.isEmpty()) {
    if (const auto value = booleanOf(settings.FontStrikeThru)) label1_->setFontStrikethru(*value);
  }
  if (!settings.FontUnderLine.isEmpty()) {
    if (const auto value = booleanOf(settings.FontUnderLine)) label1_->setFontUnderline(*value);
  }
  if (!settings.FontSize.isEmpty()) {
    if (const auto size = core::toInteger(settings.FontSize.toStdString())) label1_->setFontSize(*size);
  }

  // Runs after the resize, so it replaces the region that Form_Resize built from slider 3 with the
  // stored CornerSize.
  setRoundRegion(settings.CornerSize);
}

void FrmShowPing::SetCorners(std::int32_t lValue) {
  setRoundRegion(lValue);
  yield();
}

void FrmShowPing::SetOnTopNow(std::int32_t bEnable) { placeInBand(bEnable, true); }

// Only 1 and 0 act; any other bEnable leaves the z-order as it is. Without show, SWP_SHOWWINDOW is
// dropped so that a hidden window stays unmapped, which Form_Initialize relies on.
void FrmShowPing::placeInBand(std::int32_t bEnable, bool show) {
  const std::uint32_t flags = show ? kOnTopFlags : kOnTopFlags & ~platform::SWP_SHOWWINDOW;
  if (bEnable == 1) layered_.SetWindowPos(platform::HWND_TOPMOST, 0, 0, 0, 0, flags);
  if (bEnable == 0) layered_.SetWindowPos(platform::HWND_NOTOPMOST, 0, 0, 0, 0, flags);
}

void FrmShowPing::GoToNormalMode() {
  // Writes the extended style as exactly WS_EX_LAYERED, which clears every other bit
  // (WS_EX_TRANSPARENT from ghost mode included), then sets full opacity.
  layered_.SetWindowLong(platform::GWL_EXSTYLE, static_cast<std::int32_t>(platform::WS_EX_LAYERED));
  layered_.SetLayeredWindowAttributes(0, 255, platform::LWA_ALPHA);
}

void FrmShowPing::GoToTransMode(std::int32_t lValue) {
  layered_.SetWindowLong(platform::GWL_EXSTYLE, static_cast<std::int32_t>(platform::WS_EX_LAYERED));
  // An opacity outside 0..255 does not convert and leaves the opacity as is.
  if (const auto alpha = core::toByte(static_cast<double>(lValue))) {
    layered_.SetLayeredWindowAttributes(0, *alpha, platform::LWA_ALPHA);
  }
  // Puts the window back in its stored on-top band after the style change.
  SetOnTopNow(settingsWindow_.settings().OnTop);
  yield();
}

void FrmShowPing::GoToGhostMode(std::int32_t lValue) {
  // Ghost mode is the only mode that also sets WS_EX_TRANSPARENT; like the other modes it replaces
  // the whole extended style.
  layered_.SetWindowLong(platform::GWL_EXSTYLE,
                         static_cast<std::int32_t>(platform::WS_EX_LAYERED | platform::WS_EX_TRANSPARENT));
  if (const auto alpha = core::toByte(static_cast<double>(lValue))) {
    layered_.SetLayeredWindowAttributes(0, *alpha, platform::LWA_ALPHA);
  }
  SetOnTopNow(settingsWindow_.settings().OnTop);
  yield();
}

// Runs once for each time it is enabled: it restores the on-top band, keys out the form's back
// colour and then disables its own timer.
void FrmShowPing::Timer1_Timer() {
  SetOnTopNow(settingsWindow_.settings().OnTop);
  yield();
  // backColor_ is passed untranslated, so a system colour is keyed as its raw value.
  MakeColorTransparent(layered_, backColor_);
  yield();
  timer1_.setEnabled(false);
}

}  // namespace overlay
