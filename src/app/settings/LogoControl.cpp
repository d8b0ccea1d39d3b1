/*
 * Hands the parent, the design and the control's name to the alpha image placement, which builds
 * the whole control.
 */
#include "app/settings/LogoControl.h"

#include "controls/alphaimage/AlphaImageForm.h"

namespace app {

QWidget* createLogoControl(const platform::FormDesign& design, QWidget* parent) {
  return controls::placeAlphaImage(parent, design, QStringLiteral("aicAlphaImage1"));
}

}  // namespace app
