// OLE colours: 32-bit &H00BBGGRR values, where a value with the high bit set
// names a system colour by its index in the low byte. Drawing code always
// translates a colour first; the system palette comes from whoever installs a
// provider (the Qt platform layer does, from the application palette).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace core {

using OleColor = std::uint32_t;

// System colour indices (low byte of a system OLE colour).
enum SystemColorIndex : int {
  kColorScrollbar = 0, kColorBackground = 1, kColorActiveCaption = 2, kColorInactiveCaption = 3,
  kColorMenu = 4, kColorWindow = 5, kColorWindowFrame = 6, kColorMenuText = 7, kColorWindowText = 8,
  kColorCaptionText = 9, kColorActiveBorder = 10, kColorInactiveBorder = 11, kColorAppWorkspace = 12,
  kColorHighlight = 13, kColorHighlightText = 14, kColorButtonFace = 15, kColorButtonShadow = 16,
  kColorGrayText = 17, kColorButtonText = 18, kColorInactiveCaptionText = 19, kColorButtonHighlight = 20,
  kColor3DDarkShadow = 21, kColor3DLight = 22, kColorInfoText = 23, kColorInfoBackground = 24,
  kSystemColorCount = 25
};

// The 3D colours borders and the slider use.
inline constexpr OleColor kButtonShadow = 0x80000010;
inline constexpr OleColor k3DHighlight = 0x80000014;
inline constexpr OleColor k3DDarkShadow = 0x80000015;
inline constexpr OleColor k3DLight = 0x80000016;
inline constexpr OleColor kButtonFace = 0x8000000F;
inline constexpr OleColor kWindowText = 0x80000008;

constexpr OleColor rgb(int r, int g, int b) {
  return static_cast<OleColor>((r & 255) | ((g & 255) << 8) | ((b & 255) << 16));
}
constexpr int redOf(OleColor c) { return static_cast<int>(c & 255); }
constexpr int greenOf(OleColor c) { return static_cast<int>((c >> 8) & 255); }
constexpr int blueOf(OleColor c) { return static_cast<int>((c >> 16) & 255); }
constexpr bool isSystemColor(OleColor c) { return (c & 0x80000000u) != 0; }

// A colour channel of the given width widened to 8 bits by repeating its
// bits below themselves, so 0 stays 0 and a full channel gives 255 (31 of 5
// bits: 255, not 248). Every 16-bit picture is widened this way, whatever
// header describes its channels. Channels wider than 8 bits keep their top 8.
constexpr std::uint8_t widenChannel(std::uint32_t value, int bits) {
  if (bits <= 0) return 0;
  if (bits >= 8) return static_cast<std::uint8_t>(value >> (bits - 8));
  std::uint32_t out = 0;
  for (int shift = 8 - bits;; shift -= bits) {
    out |= shift >= 0 ? value << shift : value >> -shift;
    if (shift <= 0) break;
  }
  return static_cast<std::uint8_t>(out);
}

// Returns the &H00BBGGRR colour a system index stands for.
using SystemColorProvider = std::function<OleColor(int index)>;

// Installs the palette that system colours are translated through; an empty
// provider restores the built-in classic palette.
void setSystemColorProvider(SystemColorProvider provider);

// The classic palette, used until a provider is installed and for indices a
// provider does not know.
OleColor classicSystemColor(int index);

// Translates an OLE colour to &H00BBGGRR: plain colours keep their low 24
// bits, system colours go through the installed palette. An index out of
// range gives black, as the platform's translation does.
OleColor translateColor(OleColor color);

// The same translation where the caller must know that a colour is not one:
// nullopt for a system colour with an unknown index or stray middle bits,
// and for a high byte other than 0 (RGB), 1 or 2 (palette forms), the values
// the platform's translation refuses.
std::optional<OleColor> tryTranslateColor(OleColor color);

}  // namespace core
