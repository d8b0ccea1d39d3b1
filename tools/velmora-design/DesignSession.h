// One editing session of velmora-design: a form's design data read from a
// file, one alpha image control of it placed as at design time, the
// image-source page on that control, and Apply writing the control's
// property set back into the file.
#pragma once

#include "controls/alphaimage/aicAlphaImage.h"
#include "controls/alphaimage/ppgSourceImage.h"
#include "platform/propertybag/FormDesign.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace designtool {

class DesignSession {
 public:
  // Null with the reason when the file cannot be read or names no alpha
  // image control of that name.
  static std::unique_ptr<DesignSession> open(const QString& formFile, const QString& controlName,
                                             std::shared_ptr<dialogs::DialogRunner> runner, QString* whyNot);

  controls::ppgSourceImage& page() { return *page_; }
  controls::aicAlphaImage& control() { return *control_; }
  // The page's Apply, then the control's set stored back into the file
  // (replaced atomically). False with the reason when writing failed.
  bool apply(QString* whyNot);

 private:
  DesignSession() = default;
  QString formFile_;
  QString controlName_;
  platform::FormDesign design_;
  std::unique_ptr<QWidget> form_;
  controls::aicAlphaImage* control_ = nullptr;  // owned by form_
  std::unique_ptr<controls::ppgSourceImage> page_;
};

}  // namespace designtool
