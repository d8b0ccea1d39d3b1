// Placing an alpha image control from a form's design data: the control's
// stored set gives its place and size (twips) and its properties. This is
// how the settings window puts its logo, aicAlphaImage1, on itself.
#pragma once

#include "controls/alphaimage/aicAlphaImage.h"
#include "platform/propertybag/FormDesign.h"

#include <QString>

namespace controls {

// Creates the control `name` as a child of parent (which owns it), placed and
// sized from the keys "Left", "Top", "Width" and "Height", then reads its
// property set. userMode false makes it a design-time instance.
aicAlphaImage* placeAlphaImage(QWidget* parent, const platform::FormDesign& design, const QString& name,
                               bool userMode = true);

// The same from the compiled-in design of a form, e.g. ("FrmMain",
// "aicAlphaImage1"); null when the form has no design data.
aicAlphaImage* placeAlphaImageFromForm(QWidget* parent, const QString& form, const QString& name);

}  // namespace controls
