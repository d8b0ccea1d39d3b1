/*
 * Reports the opacity and colour key in force: each needs WS_EX_LAYERED, recorded attributes and
 * its own LWA flag, else 255 or none.
 */
#include "platform/window/WindowStyle.h"

namespace platform {

std::uint8_t WindowStyle::effectiveAlpha() const {
  if (!isLayered() || !layered || (layered->flags & LWA_ALPHA) == 0) return 255;
  return layered->alpha;
}

std::optional<core::OleColor> WindowStyle::effectiveColorKey() const {
  if (!isLayered() || !layered || (layered->flags & LWA_COLORKEY) == 0) return std::nullopt;
  return layered->colorKey;
}

}  // namespace platform
