/*
 * cCommonDialog keeps the dialog settings as members and runs each dialog through a GCommonDialog
 * worker that is created on first use. Each Show method copies the relevant flag bits into local
 * booleans and passes them, with the members, by reference, so the worker writes its results
 * straight back into the members. The EventSink is handed to the worker for hooked runs and turns
 * each notification into the Qt signal of the same meaning on its owner. The window helpers work
 * through the worker's runner.
 */
#include "dialogs/cCommonDialog.h"

#include "core/Numbers.h"
#include "dialogs/DialogFlags.h"
#include "dialogs/FileNames.h"
#include "dialogs/GCommonDialog.h"
#include "dialogs/LoadedLibraries.h"

namespace dialogs {

// Turns each hook notification into the event of the same meaning.
class cCommonDialog::EventSink final : public DialogHookSink {
 public:
  // Holds a plain reference to its owner; the owner keeps the sink in a unique_ptr, so the sink
  // goes when the owner does.
  explicit EventSink(cCommonDialog& owner) : owner_(owner) {}
  std::int32_t InitDialog(std::int32_t hDlg) override {
    emit owner_.InitDialog(hDlg);
    return 0;
  }
  std::int32_t FileChange(std::int32_t hDlg) override {
    emit owner_.FileChange(hDlg);
    return 0;
  }
  std::int32_t FolderChange(std::int32_t hDlg) override {
    emit owner_.FolderChange(hDlg);
    return 0;
  }
  // The signal is emitted synchronously, so bCancel already holds any handler's choice when it is
  // read; true lets the dialog close, false keeps it open.
  bool ConfirmOK() override {
    bool bCancel = false;
    emit owner_.DialogOK(bCancel);
    return !bCancel;
  }
  std::int32_t TypeChange(std::int32_t hDlg) override {
    emit owner_.TypeChange(hDlg);
    return 0;
  }
  // wParam and lParam are references, so a handler's changes reach whoever called the sink.
  void WMCommand(std::int32_t hDlg, std::int32_t& wParam, std::int32_t& lParam) override {
    emit owner_.WMCommand(hDlg, wParam, lParam);
  }
  void DialogClose() override { emit owner_.DialogClose(); }

 private:
  cCommonDialog& owner_;
};

// The sink is bound to this object at construction; the worker is not created until a member first
// needs it.
cCommonDialog::cCommonDialog(std::shared_ptr<DialogRunner> runner, QObject* parent)
    : QObject(parent), runner_(std::move(runner)), sink_(std::make_unique<EventSink>(*this)) {}

cCommonDialog::~cCommonDialog() = default;

DialogHookSink& cCommonDialog::hookSink() { return *sink_; }

// Kept in a shared_ptr because GCommonDialog derives from enable_shared_from_this, which needs a
// shared owner for the worker to hand out references to itself.
GCommonDialog& cCommonDialog::worker() {
  if (!worker_) worker_ = std::make_shared<GCommonDialog>(runner_);
  return *worker_;
}

// These getters do not create the worker, so they return empty strings until a dialog has run.
std::string cCommonDialog::PrinterName() const {
  return worker_ ? worker_->deviceName() : std::string();
}
std::string cCommonDialog::PrinterDriver() const {
  return worker_ ? worker_->driverName() : std::string();
}
std::string cCommonDialog::PrinterOutputPort() const {
  return worker_ ? worker_->portName() : std::string();
}

std::shared_ptr<StdFont> cCommonDialog::Font() {
  if (!font_) font_ = std::make_shared<StdFont>();
  return font_;
}
std::string cCommonDialog::FontName() { return Font()->Name(); }
void cCommonDialog::setFontName(std::string name) { Font()->setName(std::move(name)); }
// A size that core::toLong cannot convert reads back as 0.
std::int32_t cCommonDialog::FontSize() { return core::toLong(Font()->Size()).value_or(0); }
void cCommonDialog::setFontSize(std::int32_t points) { Font()->setSize(points); }
bool cCommonDialog::FontBold() { return Font()->Bold(); }
void cCommonDialog::setFontBold(bool v) { Font()->setBold(v); }
bool cCommonDialog::FontItalic() { return Font()->Italic(); }
void cCommonDialog::setFontItalic(bool v) { Font()->setItalic(v); }
bool cCommonDialog::FontStrikethru() { return Font()->Strikethrough(); }
void cCommonDialog::setFontStrikethru(bool v) { Font()->setStrikethrough(v); }
bool cCommonDialog::FontUnderline() { return Font()->Underline(); }
void cCommonDialog::setFontUnderline(bool v) { Font()->setUnderline(v); }

core::OleColor cCommonDialog::CustomColor(std::int32_t i) { return worker().CustomColor(i); }
void cCommonDialog::setCustomColor(std::int32_t i, core::OleColor color) {
  worker().setCustomColor(i, color);
}

void cCommonDialog::ShowOpen() {
  isFileDialog_ = true;
  bool fileMustExist = FlagSet(flags_, OFN_FILEMUSTEXIST);
  bool multiSelect = FlagSet(flags_, OFN_ALLOWMULTISELECT);
  bool readOnly = FlagSet(flags_, OFN_READONLY);
  bool hideReadOnly = FlagSet(flags_, OFN_HIDEREADONLY);
  // cdLoadLibrary leaves hInstance_ at 0 when loading fails, so without a loaded library the
  // template flag is dropped and the dialog is not asked to find a template.
  if (FlagSet(flags_, OFN_ENABLETEMPLATE) && hInstance_ <= 0) flags_ &= ~OFN_ENABLETEMPLATE;
  // A zero index becomes 1, the property's default; ShowSave passes the index unchanged.
  if (filterIndex_ == 0) filterIndex_ = 1;
  worker().VBGetOpenFileName2(fileName_, fileTitle_, fileMustExist, multiSelect, readOnly,
                              hideReadOnly, filter_, filterIndex_, initDir_, dialogTitle_,
                              defaultExt_, hwnd_, flags_, hookDialog_, hInstance_, templateName_,
                              sink_.get());
}

void cCommonDialog::ShowSave() {
  isFileDialog_ = true;
  bool overWritePrompt = FlagSet(flags_, OFN_OVERWRITEPROMPT);
  if (FlagSet(flags_, OFN_ENABLETEMPLATE) && hInstance_ <= 0) flags_ &= ~OFN_ENABLETEMPLATE;
  worker().VBGetSaveFileName2(fileName_, fileTitle_, overWritePrompt, filter_, filterIndex_,
                              initDir_, dialogTitle_, defaultExt_, hwnd_, flags_, hookDialog_,
                              hInstance_, templateName_, sink_.get());
}

void cCommonDialog::ShowColor() {
  isFileDialog_ = false;
  // System colours start the dialog on their current RGB.
  core::OleColor c = core::tryTranslateColor(color_).value_or(0xFFFFFFFFu);
  bool anyColor = FlagSet(flags_, CC_ANYCOLOR);
  bool fullOpen = FlagSet(flags_, CC_FULLOPEN);
  bool disableFullOpen = FlagSet(flags_, CC_PREVENTFULLOPEN);
  // Color is written only when the worker reports success, so a cancelled dialog leaves it as it
  // was.
  if (worker().VBChooseColor(c, anyColor, fullOpen, disableFullOpen, hwnd_, flags_, hookDialog_,
                             sink_.get()))
    color_ = c;
}

void cCommonDialog::ShowFont() {
  isFileDialog_ = false;
  // The font dialog gets -1 here instead of the printerDC_ member that ShowPrinter fills.
  std::int32_t printerDC = -1;
  // Called for its side effect: it makes font_ non-null before it is dereferenced below.
  Font();
  worker().VBChooseFont(*font_, printerDC, hwnd_, fontColor_, min_, max_, flags_, hookDialog_,
                        sink_.get());
}

void cCommonDialog::ShowPrinter() {
  isFileDialog_ = false;
  // The sense is inverted: page-number controls are disabled unless PD_PAGENUMS is set.
  bool disablePageNumbers = !FlagSet(flags_, PD_PAGENUMS);
  bool disableSelection = FlagSet(flags_, PD_NOSELECTION);
  bool showPrintToFile = !FlagSet(flags_, PD_HIDEPRINTTOFILE);
  bool disablePrintToFile = FlagSet(flags_, PD_DISABLEPRINTTOFILE);
  bool printToFile = FlagSet(flags_, PD_PRINTTOFILE);
  bool collate = FlagSet(flags_, PD_COLLATE);
  bool preventWarning = FlagSet(flags_, PD_NOWARNING);
  std::int32_t printRange = 0;
  // A count beyond the 16-bit range does not convert; the dialog then starts at 0.
  std::int16_t copies = core::toInteger(static_cast<double>(copies_)).value_or(0);
  // printerDC_, fromPage_ and toPage_ receive the dialog's values through their references, while
  // copies_ is updated only when the worker reports success.
  if (worker().VBPrintDlg(printerDC_, printRange, disablePageNumbers, fromPage_, toPage_,
                          disableSelection, copies, showPrintToFile, disablePrintToFile,
                          printToFile, collate, preventWarning, hwnd_, object_.get(), flags_,
                          hookDialog_, sink_.get()))
    copies_ = copies;
}

void cCommonDialog::ShowHelp() {
  isFileDialog_ = false;
  // Runs help with the help file and command and a data value of 0.
  worker().runner().WinHelpA(hwnd_, helpFile_, helpCommand_, 0);
}

void cCommonDialog::ParseMultiFileName(std::string& sDir, std::vector<std::string>& sFiles,
                                       std::int32_t& iFileCount) const {
  // Splits the FileName member as the last open dialog left it.
  parseMultiFileName(fileName_, sDir, sFiles, iFileCount);
}

// A hooked Explorer-style file dialog hands its hook a child window; the
// dialog itself is that child's parent.
std::int32_t cCommonDialog::dialogWindow(std::int32_t hDlg) {
  // isFileDialog_ is set by whichever Show method ran last, so the parent lookup applies only
  // after ShowOpen or ShowSave.
  return isFileDialog_ ? worker().runner().GetParent(hDlg) : hDlg;
}

void cCommonDialog::CentreDialog(std::int32_t hDlg, const WindowObject* oCentreTo) {
  DialogRunner& platform = worker().runner();
  const std::int32_t dialog = dialogWindow(hDlg);
  Rect32 dialogRect;
  // If the dialog's rectangle cannot be read, the dialog is left where it is.
  if (!platform.GetWindowRect(dialog, dialogRect)) return;

  Rect32 target;
  // The target is the given object's window if it has one, otherwise the work area, otherwise the
  // whole screen from 0,0.
  const std::optional<std::int32_t> targetWindow =
      oCentreTo ? oCentreTo->hwnd() : std::optional<std::int32_t>();
  if (targetWindow) {
    platform.GetWindowRect(*targetWindow, target);  // a failed read leaves no extent
  } else if (const auto area = platform.workArea()) {
    target = *area;
  } else {
    const Point32 screen = platform.screenSizePixels();
    target = {0, 0, screen.x, screen.y};
  }
  // A target with no positive right or bottom edge, such as a failed window read, leaves the
  // dialog unmoved.
  if (target.right <= 0 || target.bottom <= 0) return;

  const std::int32_t width = dialogRect.right - dialogRect.left;
  const std::int32_t height = dialogRect.bottom - dialogRect.top;
  // For example, a 1024-pixel-wide target at 0 and a 400-pixel dialog give left = (1024 - 400) / 2
  // = 312; a dialog wider than the target gets a negative offset and overhangs both sides equally.
  const std::int32_t left = target.left + (target.right - target.left - width) / 2;
  const std::int32_t top = target.top + (target.bottom - target.top - height) / 2;
  platform.MoveWindow(dialog, left, top, width, height, true);
}

void cCommonDialog::GetDialogSize(std::int32_t hDlg, std::int32_t& lL, std::int32_t& lT,
                                  std::int32_t& lW, std::int32_t& lH) {
  Rect32 rect;
  // The return value is not checked, so on failure the outputs come from whatever rect holds.
  worker().runner().GetWindowRect(dialogWindow(hDlg), rect);
  lL = rect.left;
  lT = rect.top;
  lW = rect.right - rect.left;
  lH = rect.bottom - rect.top;
}

// Kept for callers written against the full interface; help positions are not
// used by these dialogs.
void cCommonDialog::SetHelpPosition(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                    std::int32_t) {}

void cCommonDialog::cdLoadLibrary(const std::string& DllName) {
  // On failure this stores 0, which ShowOpen and ShowSave treat as no template and cdFreeLibrary
  // skips.
  hInstance_ = loadDialogLibrary(DllName);
}

void cCommonDialog::cdFreeLibrary() {
  // hInstance_ keeps its value after freeing; freeing the same handle again finds nothing in the
  // library table and does nothing.
  if (hInstance_ > 0) freeDialogLibrary(hInstance_);
}

}  // namespace dialogs
