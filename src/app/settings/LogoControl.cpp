#include "app/settings/LogoControl.h"

#include "app/settings/DesignControls.h"

namespace app {

QWidget* createLogoControl(const platform::PropertyBag& design, QWidget* parent) {
  // Until the alpha image control is part of the program the logo's place
  // stays empty: a plain child that keeps the layout and shows nothing.
  auto* logo = new QWidget(parent);
  logo->setObjectName(QStringLiteral("aicAlphaImage1"));
  placeFromDesign(*logo, design);
  return logo;
}

}  // namespace app
