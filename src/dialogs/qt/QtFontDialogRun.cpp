// The font dialog: the LOGFONT's height becomes a point size at the screen's
// resolution, its weight, italic, underline and strike-out preset the dialog;
// the chosen font is written back the same way, with the font type bits.
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "core/Numbers.h"
#include "dialogs/qt/HookedDialog.h"
#include "dialogs/qt/QtDialogRunner.h"

namespace dialogs {
namespace {

double screenDpiY() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
  return dpi > 0 ? dpi : 96.0;
}

std::int32_t rounded(double v) { return core::toLong(v).value_or(0); }

QFont fontFromRecord(const ChooseFontRecord& record, double dpi) {
  QFont font;
  if (!record.lpLogFont) return font;
  const LogFontRecord& lf = *record.lpLogFont;
  if (!lf.faceName().empty()) font.setFamily(QString::fromStdString(lf.faceName()));
  if (lf.lfHeight != 0)
    font.setPointSizeF(std::abs(lf.lfHeight) * 72.0 / dpi);
  else if (record.iPointSize > 0)
    font.setPointSizeF(record.iPointSize / 10.0);
  if (lf.lfWeight > 0) font.setWeight(static_cast<QFont::Weight>(std::clamp(lf.lfWeight, 1, 1000)));
  font.setItalic(lf.lfItalic != 0);
  font.setUnderline(lf.lfUnderline != 0);
  font.setStrikeOut(lf.lfStrikeOut != 0);
  return font;
}

// The sixteen colours the font dialog's colour list offers, as COLORREFs
// (0x00BBGGRR), with their names.
struct NamedColour {
  const char* name;
  std::uint32_t colorRef;
};
constexpr NamedColour kFontColours[] = {
    {"Black", 0x000000},  {"Maroon", 0x000080}, {"Green", 0x008000},   {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080}, {"Teal", 0x808000},    {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},    {"Lime", 0x00FF00},    {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},   {"White", 0xFFFFFF},
};

// Qt's dialog has one group for its effects (strike-out and underline): the
// group box holding check boxes.
QGroupBox* effectsGroup(QFontDialog& dialog) {
  for (QGroupBox* group : dialog.findChildren<QGroupBox*>()) {
    if (!group->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly).isEmpty()) return group;
  }
  return nullptr;
}

// The colour list joins the effects, as in the platform's dialog; a colour
// that is none of the sixteen is offered as "Custom".
QComboBox* addColourList(QGroupBox& effects, std::uint32_t current) {
  auto* list = new QComboBox(&effects);
  list->setObjectName(QStringLiteral("fontColour"));
  list->setAccessibleName(QStringLiteral("Color"));
  for (const NamedColour& colour : kFontColours) {
    QPixmap swatch(12, 12);
    swatch.fill(QColor(static_cast<int>(colour.colorRef & 255), static_cast<int>((colour.colorRef >> 8) & 255),
                       static_cast<int>((colour.colorRef >> 16) & 255)));
    list->addItem(QIcon(swatch), QString::fromLatin1(colour.name), colour.colorRef);
  }
  const std::uint32_t rgb = current & 0xFFFFFFu;
  int index = list->findData(rgb);
  if (index < 0) {
    list->addItem(QStringLiteral("Custom"), rgb);
    index = list->count() - 1;
  }
  list->setCurrentIndex(index);
  auto* label = new QLabel(QStringLiteral("&Color:"), &effects);
  label->setBuddy(list);
  if (QLayout* layout = effects.layout()) {
    layout->addWidget(label);
    layout->addWidget(list);
  }
  return list;
}

// The sample box: the line edit in the group box that holds no check boxes.
QLineEdit* sampleBox(QFontDialog& dialog) {
  for (QGroupBox* group : dialog.findChildren<QGroupBox*>()) {
    if (!group->findChildren<QCheckBox*>().isEmpty()) continue;
    if (auto* edit = group->findChild<QLineEdit*>()) return edit;
  }
  return nullptr;
}

// The sample's text in a COLORREF, as the platform's dialog draws it.
void paintSample(QLineEdit& sample, std::uint32_t colorRef) {
  QPalette palette = sample.palette();
  palette.setColor(QPalette::Text, QColor(static_cast<int>(colorRef & 255), static_cast<int>((colorRef >> 8) & 255),
                                          static_cast<int>((colorRef >> 16) & 255)));
  sample.setPalette(palette);
}

}  // namespace

std::int32_t QtDialogRunner::ChooseFontA(ChooseFontRecord& record) {
  lastError_ = 0;
  if (record.lStructSize != ChooseFontRecord::kSize || !record.lpLogFont) {
    lastError_ = CDERR_STRUCTSIZE;
    return 0;
  }
  const double dpi = screenDpiY();
  HookedDialog<QFontDialog> dialog(FlagSet(record.Flags, CF_ENABLEHOOK) ? record.lpfnHook : nullptr,
                                   handles(), handles().widget(record.hwndOwner));
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (FlagSet(record.Flags, CF_INITTOLOGFONTSTRUCT))
    dialog.setCurrentFont(fontFromRecord(record, dpi));
  // Without CF_EFFECTS there is no effects group: underline and strike-out
  // come back as they were given. With it the group offers the colour too.
  // The sample takes its height from the rows beside it, so a hidden group
  // keeps its room: without it the sample box shrinks to nothing. With the
  // effects the sample is drawn in the colour chosen, as the list changes.
  QComboBox* colourList = nullptr;
  if (QGroupBox* effects = effectsGroup(dialog)) {
    if (FlagSet(record.Flags, CF_EFFECTS)) {
      colourList = addColourList(*effects, record.rgbColors);
      if (QLineEdit* sample = sampleBox(dialog)) {
        paintSample(*sample, colourList->currentData().toUInt());
        QObject::connect(colourList, &QComboBox::currentIndexChanged, sample,
                         [sample, colourList] { paintSample(*sample, colourList->currentData().toUInt()); });
      }
    } else {
      QSizePolicy policy = effects->sizePolicy();
      policy.setRetainSizeWhenHidden(true);
      effects->setSizePolicy(policy);
      effects->hide();
    }
  }

  const int result = dialog.exec();
  dialog.finish();
  if (result != QDialog::Accepted) return 0;

  const QFont chosen = dialog.selectedFont();
  double points = chosen.pointSizeF();
  if (points <= 0 && chosen.pixelSize() > 0) points = chosen.pixelSize() * 72.0 / dpi;
  // This dialog has no size limits of its own, so the record's are applied here.
  if (FlagSet(record.Flags, CF_LIMITSIZE)) {
    if (record.nSizeMin > 0) points = std::max(points, static_cast<double>(record.nSizeMin));
    if (record.nSizeMax > 0) points = std::min(points, static_cast<double>(record.nSizeMax));
  }
  LogFontRecord& lf = *record.lpLogFont;
  lf.lfHeight = -rounded(points * dpi / 72.0);
  lf.lfWeight = chosen.weight();
  lf.lfItalic = chosen.italic() ? 1 : 0;
  lf.lfUnderline = chosen.underline() ? 1 : 0;
  lf.lfStrikeOut = chosen.strikeOut() ? 1 : 0;
  lf.setFaceName(chosen.family().toStdString());
  record.iPointSize = rounded(points * 10.0);
  if (colourList) record.rgbColors = colourList->currentData().toUInt();
  record.nFontType = static_cast<std::uint16_t>(
      SCREEN_FONTTYPE | (chosen.weight() > 550 ? BOLD_FONTTYPE : REGULAR_FONTTYPE) |
      (chosen.italic() ? ITALIC_FONTTYPE : 0));
  return 1;
}

}  // namespace dialogs
