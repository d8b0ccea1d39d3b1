// System colours (&H800000xx) taken from the application palette, so drawing
// follows the desktop's theme the way the original follows the Windows scheme.
#pragma once

#include "core/Colors.h"

class QPalette;

namespace platform {

// The &H00BBGGRR colour for a system colour index under palette; indices the
// palette has no role for fall back to the classic scheme.
core::OleColor systemColorFromPalette(const QPalette& palette, int index);

// Installs the application palette (read at each call, so theme changes are
// followed) as core's system-colour provider. Needs a QGuiApplication.
void installApplicationPaletteColors();

}  // namespace platform
