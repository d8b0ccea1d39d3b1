/*
 * Makes a layered window cut out every pixel of one colour, adding the layered bit to its current
 * extended style.
 */
#include "overlay/ModTransControls.h"

namespace overlay {

void MakeColorTransparent(platform::LayeredWindow& window, core::OleColor color) {
  if (const auto style = window.GetWindowLong(platform::GWL_EXSTYLE)) {
    window.SetWindowLong(platform::GWL_EXSTYLE, *style | static_cast<std::int32_t>(platform::WS_EX_LAYERED));
  }
  window.SetLayeredWindowAttributes(color, 0, platform::LWA_COLORKEY);
}

}  // namespace overlay
