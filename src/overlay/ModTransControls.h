// The colour-key step of "Blend To Desktop": the window becomes layered and
// every pixel in the given colour is cut out of it.
#pragma once

#include "core/Colors.h"
#include "platform/window/LayeredWindow.h"

namespace overlay {

// The colour is used as it is: a system colour is not translated. Each of
// the two steps is skipped when it fails.
void MakeColorTransparent(platform::LayeredWindow& window, core::OleColor color);

}  // namespace overlay
