// The settings window's logo control aicAlphaImage1. The alpha image control
// is built from its property set here, in one place, so the window does not
// depend on how that control is made.
#pragma once

#include "platform/propertybag/PropertyBag.h"

#include <QWidget>

namespace app {

// A child of parent at the design's place and size.
QWidget* createLogoControl(const platform::PropertyBag& design, QWidget* parent);

}  // namespace app
