// The settings window's logo control aicAlphaImage1: the alpha image control
// placed and filled from its stored set in the window's design data.
#pragma once

#include "platform/propertybag/FormDesign.h"

#include <QWidget>

namespace app {

// A child of parent at the design's place and size, showing the stored logo.
QWidget* createLogoControl(const platform::FormDesign& design, QWidget* parent);

}  // namespace app
