// Creating a stored alpha image control on its form.
#include "controls/alphaimage/AlphaImageForm.h"

#include "FormResources.h"
#include "core/Twips.h"
#include "imaging/codecs/png/cPNGwriter.h"

namespace controls {

aicAlphaImage* placeAlphaImage(QWidget* parent, const platform::FormDesign& design, const QString& name,
                               bool userMode) {
  // Saving a bitmap-type picture needs the engine's PNG writer.
  imaging::installPngWriter();
  const platform::PropertyBag bag = design.control(name);
  // The parent owns the control, as forms own their controls.
  auto* control = new aicAlphaImage(parent);
  control->setObjectName(name);
  control->setUserMode(userMode);
  control->move(core::pixelsFromTwips(bag.readInt("Left", 0)), core::pixelsFromTwips(bag.readInt("Top", 0)));
  control->sizeTwips(bag.readInt("Width", 0), bag.readInt("Height", 0));
  control->ReadProperties(bag);
  return control;
}

aicAlphaImage* placeAlphaImageFromForm(QWidget* parent, const QString& form, const QString& name) {
  const std::optional<platform::FormDesign> design = platform::FormDesign::load(resources::formDesignPath(form));
  if (!design) return nullptr;
  return placeAlphaImage(parent, *design, name, true);
}

}  // namespace controls
