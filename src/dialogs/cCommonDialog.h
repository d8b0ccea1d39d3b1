// The common dialog object a window holds: the dialog settings as properties,
// one Show method per dialog, and the events a hooked dialog raises while it
// runs. The work is done by a GCommonDialog created on first use.
//
// Cancelling never raises an error, whatever CancelError holds: callers see a
// cancel in the unchanged colour or font, or in the cleared file members.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Colors.h"
#include "dialogs/DialogHookSink.h"
#include "dialogs/DialogRunner.h"
#include "dialogs/PrinterObject.h"
#include "dialogs/StdFont.h"
#include "dialogs/WindowObject.h"

namespace dialogs {

class GCommonDialog;

class cCommonDialog : public QObject {
  Q_OBJECT

 public:
  // The runner the dialogs go through; none means the installed one.
  explicit cCommonDialog(std::shared_ptr<DialogRunner> runner = {}, QObject* parent = nullptr);
  ~cCommonDialog() override;

  bool CancelError() const { return cancelError_; }
  void setCancelError(bool v) { cancelError_ = v; }
  const std::string& Filter() const { return filter_; }
  void setFilter(std::string v) { filter_ = std::move(v); }
  std::int32_t FilterIndex() const { return filterIndex_; }
  void setFilterIndex(std::int32_t v) { filterIndex_ = v; }
  const std::string& FileName() const { return fileName_; }
  void setFileName(std::string v) { fileName_ = std::move(v); }
  core::OleColor Color() const { return color_; }
  void setColor(core::OleColor v) { color_ = v; }
  std::int32_t Copies() const { return copies_; }
  void setCopies(std::int32_t v) { copies_ = v; }
  std::int32_t flags() const { return flags_; }
  void setFlags(std::int32_t v) { flags_ = v; }
  const std::string& DialogTitle() const { return dialogTitle_; }
  void setDialogTitle(std::string v) { dialogTitle_ = std::move(v); }
  const std::string& DefaultExt() const { return defaultExt_; }
  void setDefaultExt(std::string v) { defaultExt_ = std::move(v); }
  core::OleColor FontColor() const { return fontColor_; }
  void setFontColor(core::OleColor v) { fontColor_ = v; }
  std::int32_t FromPage() const { return fromPage_; }
  void setFromPage(std::int32_t v) { fromPage_ = v; }
  std::int32_t ToPage() const { return toPage_; }
  void setToPage(std::int32_t v) { toPage_ = v; }
  std::int32_t hwnd() const { return hwnd_; }
  void setHwnd(std::int32_t v) { hwnd_ = v; }
  std::int32_t HelpCommand() const { return helpCommand_; }
  void setHelpCommand(std::int32_t v) { helpCommand_ = v; }
  const std::string& HelpContext() const { return helpContext_; }
  void setHelpContext(std::string v) { helpContext_ = std::move(v); }
  const std::string& HelpKey() const { return helpKey_; }
  void setHelpKey(std::string v) { helpKey_ = std::move(v); }
  const std::string& HelpFile() const { return helpFile_; }
  void setHelpFile(std::string v) { helpFile_ = std::move(v); }
  const std::string& InitDir() const { return initDir_; }
  void setInitDir(std::string v) { initDir_ = std::move(v); }
  std::int32_t Max() const { return max_; }
  void setMax(std::int32_t v) { max_ = v; }
  std::int32_t Min() const { return min_; }
  void setMin(std::int32_t v) { min_ = v; }
  std::int32_t MaxFileSize() const { return maxFileSize_; }
  void setMaxFileSize(std::int32_t v) { maxFileSize_ = v; }
  const std::shared_ptr<PrinterObject>& Object() const { return object_; }
  void setObject(std::shared_ptr<PrinterObject> v) { object_ = std::move(v); }
  bool PrinterDefault() const { return printerDefault_; }
  void setPrinterDefault(bool v) { printerDefault_ = v; }
  const std::string& FileTitle() const { return fileTitle_; }
  void setFileTitle(std::string v) { fileTitle_ = std::move(v); }
  bool HookDialog() const { return hookDialog_; }
  void setHookDialog(bool v) { hookDialog_ = v; }
  std::int32_t hInstance() const { return hInstance_; }
  void setHInstance(std::int32_t v) { hInstance_ = v; }
  std::int32_t TemplateName() const { return templateName_; }
  void setTemplateName(std::int32_t v) { templateName_ = v; }
  // The printer device context the last print dialog returned (no property).
  std::int32_t printerDC() const { return printerDC_; }

  std::string PrinterName() const;
  std::string PrinterDriver() const;
  std::string PrinterOutputPort() const;

  // The font object, created empty when absent; setting shares the given one.
  std::shared_ptr<StdFont> Font();
  void setFont(std::shared_ptr<StdFont> font) { font_ = std::move(font); }
  std::string FontName();
  void setFontName(std::string name);
  // Whole points, rounded halves to even.
  std::int32_t FontSize();
  void setFontSize(std::int32_t points);
  bool FontBold();
  void setFontBold(bool v);
  bool FontItalic();
  void setFontItalic(bool v);
  bool FontStrikethru();
  void setFontStrikethru(bool v);
  bool FontUnderline();
  void setFontUnderline(bool v);

  core::OleColor CustomColor(std::int32_t i);
  void setCustomColor(std::int32_t i, core::OleColor color);

  void ShowOpen();
  void ShowSave();
  void ShowColor();
  void ShowFont();
  void ShowPrinter();
  void ShowHelp();

  // Splits FileName into folder and names (sFiles[0] is the first name).
  void ParseMultiFileName(std::string& sDir, std::vector<std::string>& sFiles,
                          std::int32_t& iFileCount) const;

  // Hook members: the receiver of a hooked dialog's notifications (each of
  // its members raises the event of the same meaning), and the operations a
  // handler uses on the dialog window.
  DialogHookSink& hookSink();
  void CentreDialog(std::int32_t hDlg, const WindowObject* oCentreTo);
  void GetDialogSize(std::int32_t hDlg, std::int32_t& lL, std::int32_t& lT, std::int32_t& lW,
                     std::int32_t& lH);
  void SetHelpPosition(std::int32_t, std::int32_t, std::int32_t dX, std::int32_t dy,
                       std::int32_t eWindowType);
  void cdLoadLibrary(const std::string& DllName);
  void cdFreeLibrary();

  // The worker, created on first use.
  GCommonDialog& worker();

 signals:
  // Raised while a hooked dialog runs. Connect directly (same thread): DialogOK
  // and WMCommand hand references the handler may change.
  void InitDialog(std::int32_t hDlg);
  void FileChange(std::int32_t hDlg);
  void FolderChange(std::int32_t hDlg);
  // A handler sets bCancel to keep the file dialog open.
  void DialogOK(bool& bCancel);
  void TypeChange(std::int32_t hDlg);
  void DialogClose();
  void WMCommand(std::int32_t hDlg, std::int32_t& wParam, std::int32_t& lParam);

 private:
  class EventSink;
  friend class EventSink;
  std::int32_t dialogWindow(std::int32_t hDlg);

  std::shared_ptr<DialogRunner> runner_;
  std::shared_ptr<GCommonDialog> worker_;
  std::unique_ptr<EventSink> sink_;
  std::shared_ptr<StdFont> font_;
  std::shared_ptr<PrinterObject> object_;

  bool cancelError_ = false;
  std::string filter_;
  std::int32_t filterIndex_ = 1;
  std::string fileName_;
  core::OleColor color_ = 0;
  std::int32_t copies_ = 0;
  std::int32_t flags_ = 0;
  std::string dialogTitle_, defaultExt_;
  core::OleColor fontColor_ = 0;
  std::int32_t fromPage_ = 0, toPage_ = 0;
  std::int32_t hwnd_ = 0;
  std::int32_t helpCommand_ = 0;
  std::string helpContext_, helpKey_, helpFile_, initDir_;
  std::int32_t max_ = 0, min_ = 0;
  std::int32_t maxFileSize_ = 0;
  bool printerDefault_ = false;
  std::string fileTitle_;
  std::int32_t printerDC_ = 0;
  bool hookDialog_ = false;
  bool isFileDialog_ = false;
  std::int32_t hInstance_ = 0, templateName_ = 0;
};

}  // namespace dialogs
