#include "AlphaImageTestSupport.h"

#include "platform/gdi/QtView.h"

namespace alphaimagetest {

QWidget* sharedForm() {
  static QWidget* form = [] {
    static QWidget instance;
    instance.resize(800, 600);
    instance.show();
    return &instance;
  }();
  return form;
}

QImage paintedImage(controls::aicAlphaImage& c) {
  imaging::c32bppDIB target;
  target.setManageOwnDC(true);
  target.InitializeDIB(c.width(), c.height());
  c.paintInto(target, {0, 0, c.width(), c.height()});
  return gdi::toQImage(*target.surface());
}

}  // namespace alphaimagetest
