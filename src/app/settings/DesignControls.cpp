/*
 * Builds the standard Qt widgets a form's design data describes and places them in pixels.
 * createStandardControl reads the bag's Kind to pick the widget, fills in caption, text, alignment
 * and value, names it, then hands it to placeFromDesign. ColorPictureBox paints its translated
 * back colour inside a sunken border and emits clicked on a left-button release inside itself. The
 * two check-box helpers map the design's 0, 1 and 2 values onto Qt's three check states.
 */
#include "app/settings/DesignControls.h"

#include "core/Twips.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

namespace app {
namespace {

// Integer division truncates: 1440 twips give 96 pixels, 20 give 1, and 14 give 0.
int pixels(std::int32_t twips) { return static_cast<int>(twips / 15); }

// Design alignment numbers: 0 left, 1 right, 2 centre.
Qt::Alignment alignmentOf(std::int32_t alignment) {
  // Any value other than 1 or 2, including negative ones, falls back to left alignment.
  switch (alignment) {
    case 1: return Qt::AlignRight | Qt::AlignVCenter;
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

QColor qColorOf(core::OleColor color) {
  const core::OleColor rgb = core::translateColor(color);
  // The translated value is read with red in the low byte, green in the next and blue in the
  // third. For example, 0x00FF00 gives pure green. Bits above the low 24 are ignored.
  return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>((rgb >> 16) & 0xFF));
}

QWidget* createLabel(const platform::PropertyBag& design, QWidget* parent) {
  auto* label = new QLabel(design.readText(QStringLiteral("Caption"), {}), parent);
  label->setAlignment(alignmentOf(design.readInt(QStringLiteral("Alignment"), 0)));
  // Only the underline flag comes from the design. font() returns a copy, so it must be changed
  // and set back for the change to take effect.
  if (design.readBool(QStringLiteral("FontUnderline"), false)) {
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
  }
  // Opaque and transparent labels alike let their container's background
  // through: an opaque label's own back colour is the container's here, and
  // filling it would show the palette's window shade inside a frame.
  label->setAutoFillBackground(false);
  return label;
}

}  // namespace

ColorPictureBox::ColorPictureBox(QWidget* parent) : QWidget(parent) {}

// update() only schedules a repaint; paintEvent then reads backColor_.
void ColorPictureBox::setBackColor(core::OleColor color) {
  backColor_ = color;
  update();
}

void ColorPictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The fill comes first so the border lines are drawn over it. Dark on the top and left edges
  // with light on the right and bottom gives the sunken look, and width() - 1 and height() - 1 are
  // the last pixel row and column.
  painter.fillRect(rect(), qColorOf(backColor_));
  // The sunken 3D border of a picture box.
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawLine(0, 0, width() - 1, 0);
  painter.drawLine(0, 0, 0, height() - 1);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
  painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}

void ColorPictureBox::mouseReleaseEvent(QMouseEvent* event) {
  // Requiring the release point inside rect() means a press dragged off the box and released
  // outside gives no click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void ImageControl::setPicture(platform::Picture picture) {
  picture_ = std::move(picture);
  // The picture is kept for picture(); a null picture clears the pixmap.
  setPixmap(picture_ ? QPixmap::fromImage(picture_->image()) : QPixmap());
}

std::int32_t checkBoxValue(const QCheckBox& box) {
  switch (box.checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
  }
}

bool setCheckBoxValue(QCheckBox& box, std::int32_t value) {
  // The range is checked before the box is touched, so a refused value changes nothing.
  if (value < 0 || value > 2) return false;
  // Setting Qt::PartiallyChecked also puts a QCheckBox into three-state mode.
  box.setCheckState(value == 2 ? Qt::PartiallyChecked : value == 1 ? Qt::Checked : Qt::Unchecked);
  return true;
}

void placeFromDesign(QWidget& widget, const platform::PropertyBag& design) {
  const int left = pixels(design.readInt(QStringLiteral("Left"), 0));
  const int top = pixels(design.readInt(QStringLiteral("Top"), 0));
  // Both Width and Height are needed. With only one given, the control keeps its size hint. For
  // example, Left 1500 and Top 300 move it to (100, 20).
  if (design.contains(QStringLiteral("Width")) && design.contains(QStringLiteral("Height"))) {
    widget.setGeometry(left, top, pixels(design.readInt(QStringLiteral("Width"), 0)),
                       pixels(design.readInt(QStringLiteral("Height"), 0)));
  } else {
    widget.move(left, top);
    widget.adjustSize();
  }
}

QWidget* createStandardControl(const QString& name, const platform::PropertyBag& design, QWidget* parent) {
  // A missing or unknown Kind matches no branch and gives nullptr without creating anything.
  const QString kind = design.readText(QStringLiteral("Kind"), {});
  const QString caption = design.readText(QStringLiteral("Caption"), {});
  QWidget* control = nullptr;
  if (kind == QLatin1String("Frame")) {
    control = new QGroupBox(caption, parent);
  } else if (kind == QLatin1String("Label")) {
    control = createLabel(design, parent);
  } else if (kind == QLatin1String("TextBox")) {
    auto* box = new QLineEdit(design.readText(QStringLiteral("Text"), {}), parent);
    box->setAlignment(alignmentOf(design.readInt(QStringLiteral("Alignment"), 0)));
    control = box;
  } else if (kind == QLatin1String("CheckBox")) {
    auto* box = new QCheckBox(caption, parent);
    // Greying takes Qt's three-state mode; once the box leaves the greyed
    // state it is a two-state box again, so clicks only tick and clear it.
    QObject::connect(box, &QCheckBox::stateChanged, box, [box](int state) {
      if (state != Qt::PartiallyChecked) box->setTristate(false);
    });
    // The connection is made first, so a design Value of 2 greys the box and a later click clears
    // three-state mode. A Value outside 0 to 2 leaves the new box clear.
    setCheckBoxValue(*box, design.readInt(QStringLiteral("Value"), 0));
    control = box;
  } else if (kind == QLatin1String("OptionButton")) {
    auto* button = new QRadioButton(caption, parent);
    button->setChecked(design.readBool(QStringLiteral("Value"), false));
    control = button;
  } else if (kind == QLatin1String("CommandButton")) {
    control = new QPushButton(caption, parent);
  } else if (kind == QLatin1String("PictureBox")) {
    auto* box = new ColorPictureBox(parent);
    box->setBackColor(design.readColor(QStringLiteral("BackColor"), 0x8000000F));
    control = box;
  } else if (kind == QLatin1String("Image")) {
    auto* image = new ImageControl(parent);
    // A picture is set only when the design holds bytes; if they decode to no picture, the image
    // stays empty.
    if (const auto bytes = design.readBytes(QStringLiteral("Picture"))) image->setPicture(platform::StdPicture::fromData(*bytes));
    control = image;
  }
  if (!control) return nullptr;
  control->setObjectName(name);
  // Placement comes after the caption is set, so adjustSize can size the control to its text.
  placeFromDesign(*control, design);
  return control;
}

}  // namespace app
