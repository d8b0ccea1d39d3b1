/*
 * Keeps the installed system-colour provider in a function-local static and translates OLE colours
 * through it or through a fixed classic table. translateColor masks plain colours to 24 bits and
 * resolves system colours by the index in their low byte. tryTranslateColor applies stricter
 * checks first, then defers to translateColor.
 */
#include "core/Colors.h"

#include <array>
#include <utility>

namespace core {
namespace {

SystemColorProvider& provider() {
  // The provider starts empty, which translateColor treats as a request to use the classic table.
  static SystemColorProvider installed;
  return installed;
}

}  // namespace

void setSystemColorProvider(SystemColorProvider p) { provider() = std::move(p); }

OleColor classicSystemColor(int index) {
  // The long-standing default desktop scheme.
  static constexpr std::array<OleColor, kSystemColorCount> kClassic = {
      rgb(200, 200, 200), rgb(0, 0, 0),       rgb(153, 180, 209), rgb(191, 205, 219),
      rgb(240, 240, 240), rgb(255, 255, 255), rgb(100, 100, 100), rgb(0, 0, 0),
      rgb(0, 0, 0),       rgb(0, 0, 0),       rgb(180, 180, 180), rgb(244, 247, 252),
      rgb(171, 171, 171), rgb(0, 120, 215),   rgb(255, 255, 255), rgb(240, 240, 240),
      rgb(160, 160, 160), rgb(109, 109, 109), rgb(0, 0, 0),       rgb(0, 0, 0),
      rgb(255, 255, 255), rgb(105, 105, 105), rgb(227, 227, 227), rgb(0, 0, 0),
      rgb(255, 255, 225)};
  // An index outside the table gives 0 rather than reading past its end.
  if (index < 0 || index >= kSystemColorCount) return 0;
  return kClassic[static_cast<std::size_t>(index)];
}

OleColor translateColor(OleColor color) {
  if (!isSystemColor(color)) return color & 0x00FFFFFFu;
  const int index = static_cast<int>(color & 0xFFu);
  // This check comes before the provider is asked, so 0x80010005 gives 0.
  if ((color & 0x7FFFFF00u) != 0) return 0;  // not a valid system colour value
  // The provider's answer is masked to 24 bits. Any low-byte index up to 255 reaches the provider
  // here.
  if (provider()) return provider()(index) & 0x00FFFFFFu;
  return classicSystemColor(index);
}

std::optional<OleColor> tryTranslateColor(OleColor color) {
  const std::uint32_t highByte = color >> 24;
  if (isSystemColor(color)) {
    // A system colour must have clear middle bits and an index below 25 to pass.
    if ((color & 0x7FFFFF00u) != 0 || (color & 0xFFu) >= kSystemColorCount) return std::nullopt;
  } else if (highByte > 2) {
    return std::nullopt;
  }
  return translateColor(color);
}

}  // namespace core
