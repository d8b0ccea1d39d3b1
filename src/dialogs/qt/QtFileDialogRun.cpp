// The open and save dialogs over Qt's own (non-native) file dialog, whose
// signals give the hook its notifications: selection change, folder change,
// type change, and the confirmation a hook may refuse. The hook is handed a
// child window of the dialog, as Explorer-style dialogs do; a template widget
// from a loaded library lives in that child, under the dialog's controls.
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cstdint>
#include <memory>

#include "dialogs/FileNames.h"
#include "dialogs/LoadedLibraries.h"
#include "dialogs/qt/DialogTemplate.h"
#include "dialogs/qt/HookedDialog.h"
#include "dialogs/qt/QtDialogRunner.h"

namespace dialogs {
namespace {

class HookedFileDialog final : public HookedDialog<QFileDialog> {
 public:
  using HookedDialog::HookedDialog;

 protected:
  void afterInitDialog() override {
    // The dialog has entered its first folder; later changes come from Qt.
    notifyHook(CDN_FOLDERCHANGE);
    connect(this, &QFileDialog::currentChanged, this, [this] { notifyHook(CDN_SELCHANGE); });
    connect(this, &QFileDialog::directoryEntered, this, [this] { notifyHook(CDN_FOLDERCHANGE); });
    connect(this, &QFileDialog::filterSelected, this, [this] { notifyHook(CDN_TYPECHANGE); });
  }
  bool allowClose(int result) override {
    if (result != QDialog::Accepted || !hooked()) return true;
    const std::int32_t window = hookHandle();
    handles().setMessageResult(window, 0);
    notifyHook(CDN_FILEOK);
    return handles().messageResult(window) == 0;
  }
};

// "Text files (*.txt)" and "*.txt;*.log" become "Text files (*.txt *.log)":
// Qt reads the patterns from the last bracket, so the description's own
// bracketed patterns are replaced by the record's.
QStringList nameFiltersOf(const std::string& filterList) {
  QStringList filters;
  std::size_t start = 0;
  while (start < filterList.size()) {
    const std::size_t descriptionEnd = filterList.find('\0', start);
    if (descriptionEnd == std::string::npos || descriptionEnd == start) break;
    const std::size_t patternEnd = filterList.find('\0', descriptionEnd + 1);
    const std::string pattern =
        filterList.substr(descriptionEnd + 1, patternEnd == std::string::npos
                                                   ? std::string::npos
                                                   : patternEnd - descriptionEnd - 1);
    QString description = QString::fromStdString(filterList.substr(start, descriptionEnd - start));
    description.remove(QRegularExpression(QStringLiteral("\\s*\\([^()]*\\)\\s*$")));
    QString patterns = QString::fromStdString(pattern).replace(u';', u' ').simplified();
    if (patterns.isEmpty()) patterns = QStringLiteral("*");
    filters << (description.trimmed().isEmpty() ? patterns
                                                : description.trimmed() + " (" + patterns + ")");
    if (patternEnd == std::string::npos) break;
    start = patternEnd + 1;
  }
  return filters;
}

// The template part a loaded library offers for this record, placed in host.
bool placeTemplate(const OpenFileNameRecord& record, QWidget& host) {
  if (!FlagSet(record.Flags, OFN_ENABLETEMPLATE) || record.hInstance <= 0) return false;
  void* symbol = dialogLibrarySymbol(record.hInstance, kDialogTemplateFactorySymbol);
  if (!symbol) return false;
  const auto factory =
      reinterpret_cast<DialogTemplateFactory>(reinterpret_cast<std::uintptr_t>(symbol));
  QWidget* part = factory(record.lpTemplateName, &host);
  if (!part) return false;
  auto layout = std::make_unique<QVBoxLayout>();
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(part);
  host.setLayout(layout.release());  // the host owns its layout
  return true;
}

// Writes text (with its NUL ending) into a record buffer when it fits.
bool writeBuffer(std::string& buffer, std::int32_t size, const std::string& text) {
  if (text.size() > static_cast<std::size_t>(size) || text.size() > buffer.size()) return false;
  buffer.replace(0, text.size(), text);
  return true;
}

}  // namespace

std::int32_t QtDialogRunner::runFileDialog(OpenFileNameRecord& record, bool save) {
  lastError_ = 0;
  if (record.lStructSize != OpenFileNameRecord::kSize) {
    lastError_ = CDERR_STRUCTSIZE;
    return 0;
  }
  HookedFileDialog dialog(FlagSet(record.Flags, OFN_ENABLEHOOK) ? record.lpfnHook : nullptr,
                          handles(), handles().widget(record.hwndOwner));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  const bool multi = !save && FlagSet(record.Flags, OFN_ALLOWMULTISELECT);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (multi)
    dialog.setFileMode(QFileDialog::ExistingFiles);
  else if (!save && FlagSet(record.Flags, OFN_FILEMUSTEXIST))
    dialog.setFileMode(QFileDialog::ExistingFile);
  else
    dialog.setFileMode(QFileDialog::AnyFile);
  if (save && !FlagSet(record.Flags, OFN_OVERWRITEPROMPT))
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setWindowTitle(!record.lpstrTitle.empty() ? QString::fromStdString(record.lpstrTitle)
                        : save                     ? QObject::tr("Save As")
                                                   : QObject::tr("Open"));
  if (!record.lpstrDefExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(record.lpstrDefExt));

  const QStringList filters = nameFiltersOf(record.lpstrFilter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    if (record.nFilterIndex >= 1 && record.nFilterIndex <= filters.size())
      dialog.selectNameFilter(filters.at(record.nFilterIndex - 1));
  }
  if (!record.lpstrInitialDir.empty())
    dialog.setDirectory(QString::fromStdString(record.lpstrInitialDir));
  const std::string initialFile = textBeforeNul(record.lpstrFile);
  if (!initialFile.empty()) dialog.selectFile(QString::fromStdString(initialFile));

  // The hook's window: a child of the dialog, holding the template part if any.
  auto hookWindow = std::make_unique<QWidget>(&dialog);
  hookWindow->setObjectName(QStringLiteral("hookWindow"));
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  if (placeTemplate(record, *hookWindow) && grid)
    grid->addWidget(hookWindow.get(), grid->rowCount(), 0, 1, grid->columnCount());
  else
    hookWindow->hide();
  dialog.setHookWindow(hookWindow.get());

  const int result = dialog.exec();
  dialog.finish();
  if (result != QDialog::Accepted) return 0;

  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return 0;
  std::string chosen;
  std::size_t nameOffset = 0;
  if (multi && files.size() > 1) {
    // Folder, NUL, each name and NUL, and a closing NUL.
    const std::string folder = QFileInfo(files.first()).absolutePath().toStdString();
    chosen = folder + '\0';
    nameOffset = chosen.size();
    for (const QString& file : files) chosen += QFileInfo(file).fileName().toStdString() + '\0';
    chosen += '\0';
  } else {
    const std::string path = files.first().toStdString();
    chosen = path + '\0';
    if (multi) chosen += '\0';
    nameOffset = path.size() - titleOfPath(path).size();
    const std::string title = titleOfPath(path);
    writeBuffer(record.lpstrFileTitle, record.nMaxFileTitle, title + '\0');
    const std::size_t dot = title.rfind('.');
    record.nFileExtension =
        static_cast<std::uint16_t>(dot == std::string::npos ? 0 : nameOffset + dot + 1);
  }
  if (!writeBuffer(record.lpstrFile, record.nMaxFile, chosen)) {
    lastError_ = FNERR_BUFFERTOOSMALL;
    return 0;
  }
  record.nFileOffset = static_cast<std::uint16_t>(nameOffset);
  if (!filters.isEmpty()) {
    const qsizetype picked = filters.indexOf(dialog.selectedNameFilter());
    if (picked >= 0) record.nFilterIndex = static_cast<std::int32_t>(picked + 1);
  }
  return 1;
}

}  // namespace dialogs
