/*
 * Backs the shared test helpers: sharedForm lazily makes one shown 800 x 600 widget and registers
 * a post routine that frees it when the application object is destroyed, and paintedImage paints a
 * control's whole area into a fresh 32bpp DIB and returns it as a QImage.
 */
#include "AlphaImageTestSupport.h"

#include "platform/gdi/QtView.h"

#include <QCoreApplication>

namespace alphaimagetest {

namespace {
std::unique_ptr<QWidget>& sharedFormSlot() {
  static std::unique_ptr<QWidget> form;
  return form;
}
// Widgets must go before the application object does.
void dropSharedForm() { sharedFormSlot().reset(); }
}  // namespace

QWidget* sharedForm() {
  std::unique_ptr<QWidget>& form = sharedFormSlot();
  if (!form) {
    form = std::make_unique<QWidget>();
    form->resize(800, 600);
    form->show();
    qAddPostRoutine(dropSharedForm);
  }
  return form.get();
}

QImage paintedImage(controls::aicAlphaImage& c) {
  imaging::c32bppDIB target;
  target.setManageOwnDC(true);
  target.InitializeDIB(c.width(), c.height());
  c.paintInto(target, {0, 0, c.width(), c.height()});
  return gdi::toQImage(*target.surface());
}

}  // namespace alphaimagetest
