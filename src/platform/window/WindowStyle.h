// The window-manager state a top-level window carries in the original design,
// kept as plain data: the extended style bits, the layered-window attributes,
// the window region and the z-order requests. The overlay's appearance modes
// are defined by these exact values, so they are recorded here first (tests
// assert them) and only then applied to the real window.
#pragma once

#include "core/Colors.h"
#include "platform/gdi/Region.h"

#include <cstdint>
#include <optional>

namespace platform {

inline constexpr int GWL_EXSTYLE = -20;
inline constexpr std::uint32_t WS_EX_LAYERED = 0x80000;
inline constexpr std::uint32_t WS_EX_TRANSPARENT = 0x20;
inline constexpr std::uint32_t LWA_COLORKEY = 1;
inline constexpr std::uint32_t LWA_ALPHA = 2;
inline constexpr std::intptr_t HWND_TOPMOST = -1;
inline constexpr std::intptr_t HWND_NOTOPMOST = -2;
inline constexpr std::uint32_t SWP_NOSIZE = 0x1;
inline constexpr std::uint32_t SWP_NOMOVE = 0x2;
inline constexpr std::uint32_t SWP_NOACTIVATE = 0x10;
inline constexpr std::uint32_t SWP_SHOWWINDOW = 0x40;

struct LayeredAttributes {
  core::OleColor colorKey = 0;
  std::uint8_t alpha = 0;
  std::uint32_t flags = 0;  // LWA_COLORKEY | LWA_ALPHA
  friend bool operator==(const LayeredAttributes&, const LayeredAttributes&) = default;
};

struct WindowStyle {
  std::uint32_t exStyle = 0;
  // Unset until SetLayeredWindowAttributes has been called once.
  std::optional<LayeredAttributes> layered;
  // The window region (window coordinates); unset means the whole window.
  std::optional<gdi::Region> region;
  bool topmost = false;
  // Every SetWindowPos call counts, so a caller can tell a refresh of the
  // always-on-top state from its absence.
  int windowPosCalls = 0;
  std::intptr_t lastInsertAfter = 0;

  bool isLayered() const { return (exStyle & WS_EX_LAYERED) != 0; }
  // Layered windows with WS_EX_TRANSPARENT let the mouse through.
  bool isClickThrough() const { return isLayered() && (exStyle & WS_EX_TRANSPARENT) != 0; }
  // The whole-window opacity in force (255 when none is).
  std::uint8_t effectiveAlpha() const;
  // The colour that is keyed out, when one is.
  std::optional<core::OleColor> effectiveColorKey() const;
};

}  // namespace platform
