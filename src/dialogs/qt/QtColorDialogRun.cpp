// The colour dialog: the record's colour and the sixteen custom colours go in,
// the chosen colour and the (possibly redefined) custom colours come back.
#include <QColorDialog>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "dialogs/qt/HookedDialog.h"
#include "dialogs/qt/QtDialogRunner.h"

namespace dialogs {
namespace {

QColor fromColorRef(std::uint32_t c) {
  // Anything beyond 24 bits (the -1 of an untranslatable colour) starts black.
  if (c > 0xFFFFFFu) return QColor(0, 0, 0);
  return QColor(static_cast<int>(c & 255), static_cast<int>((c >> 8) & 255),
                static_cast<int>((c >> 16) & 255));
}

// Qt's colour dialog reads the custom colours from its own settings file in
// the user's config folder when first used and writes them back there when a
// dialog goes. Ours belong to the dialog object alone and are saved nowhere,
// so while a dialog exists the user settings path points at a scratch folder
// that is removed afterwards: nothing is read from or left in the user's.
class ScratchUserSettings {
 public:
  ScratchUserSettings() {
    if (scratch_.isValid()) QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch_.path());
  }
  ~ScratchUserSettings() {
    // Back to Qt's own default for the user scope.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
  }
  ScratchUserSettings(const ScratchUserSettings&) = delete;
  ScratchUserSettings& operator=(const ScratchUserSettings&) = delete;

 private:
  QTemporaryDir scratch_;
};

std::uint32_t toColorRef(const QColor& c) {
  return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
         (static_cast<std::uint32_t>(c.blue()) << 16);
}

}  // namespace

std::int32_t QtDialogRunner::ChooseColorA(ChooseColorRecord& record) {
  lastError_ = 0;
  if (record.lStructSize != ChooseColorRecord::kSize) {
    lastError_ = CDERR_STRUCTSIZE;
    return 0;
  }
  // Declared first, so it outlasts the dialog (which writes when it goes).
  const ScratchUserSettings scratchSettings;
  HookedDialog<QColorDialog> dialog(
      FlagSet(record.Flags, CC_ENABLEHOOK) ? record.lpfnHook : nullptr, handles(),
      handles().widget(record.hwndOwner));
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  // Qt keeps one program-wide custom colour set; it is loaded from the record's
  // table for every dialog and read back into it, so each table stays its own.
  if (record.lpCustColors)
    for (int i = 0; i < 16; ++i)
      QColorDialog::setCustomColor(i, fromColorRef((*record.lpCustColors)[static_cast<std::size_t>(i)]));
  if (FlagSet(record.Flags, CC_RGBINIT)) dialog.setCurrentColor(fromColorRef(record.rgbResult));

  const int result = dialog.exec();
  dialog.finish();
  if (record.lpCustColors)
    for (int i = 0; i < 16; ++i)
      (*record.lpCustColors)[static_cast<std::size_t>(i)] = toColorRef(QColorDialog::customColor(i));
  if (result != QDialog::Accepted) return 0;
  record.rgbResult = toColorRef(dialog.selectedColor());
  return 1;
}

}  // namespace dialogs
