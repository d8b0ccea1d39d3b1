// The standard controls of a form built from its design data: frames,
// labels, text boxes, check and option buttons, command buttons, picture
// boxes and images, each placed in twips (15 to a pixel) inside its
// container and given the design's text, alignment and values.
#pragma once

#include "core/Colors.h"
#include "platform/picture/StdPicture.h"
#include "platform/propertybag/PropertyBag.h"

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

namespace app {

// A picture box used as a colour swatch: it shows its back colour and
// raises clicked.
class ColorPictureBox : public QWidget {
  Q_OBJECT
 public:
  explicit ColorPictureBox(QWidget* parent = nullptr);
  core::OleColor backColor() const { return backColor_; }
  void setBackColor(core::OleColor color);

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  core::OleColor backColor_ = 0;
};

// An image control: it shows its picture at the picture's own size.
class ImageControl : public QLabel {
 public:
  explicit ImageControl(QWidget* parent = nullptr) : QLabel(parent) {}
  platform::Picture picture() const { return picture_; }
  void setPicture(platform::Picture picture);

 private:
  platform::Picture picture_;
};

// A check box's Value: 0 clear, 1 ticked, 2 greyed.
std::int32_t checkBoxValue(const QCheckBox& box);
// Puts a Value into a check box. Only 0, 1 and 2 are values of a check box:
// anything else is refused (false) and leaves the box as it was. A greyed box
// is ticked by the user's next click; clicks never grey a box.
bool setCheckBoxValue(QCheckBox& box, std::int32_t value);

// Places widget at the design's Left/Top (and Width/Height where the design
// gives them) in twips.
void placeFromDesign(QWidget& widget, const platform::PropertyBag& design);

// Builds the control a design entry describes, as a child of parent; nullptr
// for kinds that are not standard controls (user controls, timers, menus).
QWidget* createStandardControl(const QString& name, const platform::PropertyBag& design, QWidget* parent);

}  // namespace app
