/*
 * Wraps the common dialog functions for callers that pass every setting as a separate reference.
 * Each VB method builds a record from those values, runs it through the DialogRunner and, on a
 * confirmed result, copies the record's answers back into the references. The runner is fixed at
 * construction. A HookedRun scoped around each dialog call makes this object the mDialogHook
 * target and stores the caller's sink, and DialogHook forwards dialog messages to that sink only
 * while it is set. apiReturn_ and extendedError_ keep the last call's outcome, and the custom
 * colors persist across color dialogs.
 */
#include "dialogs/GCommonDialog.h"

#include <algorithm>
#include <cmath>

#include "core/Numbers.h"
#include "dialogs/DialogFlags.h"
#include "dialogs/DialogHookSink.h"
#include "dialogs/FileNames.h"
#include "dialogs/PrinterObject.h"
#include "dialogs/StdFont.h"
#include "dialogs/mDialogHook.h"

namespace dialogs {
namespace {

// With this owner value, the color, font and file dialogs leave the record's owner at its default;
// the print and page setup dialogs copy Owner as given.
constexpr std::int32_t kOwnerNone = -1;
// Characters for a single file name and for its title buffer.
constexpr std::int32_t kSingleFileBuffer = 260;
// Used for multi-selection, where one buffer holds the folder and every selected name.
constexpr std::int32_t kMultiFileBuffer = 8192;

std::int32_t roundToLong(double value) {
  // When core::toLong gives no value, the result is 0 rather than an error.
  return core::toLong(value).value_or(0);
}

// A text handed to the dialog in a buffer of size characters: padded with
// NULs, or cut so that one NUL still ends it.
std::string paddedBuffer(const std::string& text, std::int32_t size) {
  // Keeping size-1 characters leaves room for a closing NUL: abcdef in a 4-character buffer
  // becomes abc plus one NUL, and ab becomes ab plus two.
  std::string buffer = text.substr(0, static_cast<std::size_t>(size - 1));
  buffer.resize(static_cast<std::size_t>(size), '\0');
  return buffer;
}

// A 32-bit value into a 16-bit record field: a value out of the 16-bit range
// does not convert, and the field keeps 0 (the assignment is skipped).
std::uint16_t wordField(std::int32_t value) {
  const auto converted = core::toInteger(static_cast<double>(value));
  return converted ? static_cast<std::uint16_t>(*converted) : 0;
}

// The printer object's setters are tried one by one; a refusal skips only itself.
void updatePrinter(PrinterObject* printer, int copies, const DevModeFields& mode) {
  // Without a printer object, the dialog results reach only the caller's references.
  if (!printer) return;
  printer->setCopies(copies);
  printer->setOrientation(mode.orientation);
  printer->setPaperSize(mode.paperSize);
  printer->setPrintQuality(mode.printQuality);
}

}  // namespace

// Installs the hook target and the event sink for one dialog call when asked
// to, and clears both when the call is over, in every case.
class GCommonDialog::HookedRun {
 public:
  // With hook false nothing is installed, though the destructor still clears the sink and the hook
  // target. shared_from_this needs this dialog to be owned by a std::shared_ptr whenever a hook is
  // requested.
  HookedRun(GCommonDialog& worker, bool hook, DialogHookSink* sink) : worker_(worker) {
    if (!hook) return;
    mDialogHook::SetHookTarget(worker.shared_from_this());
    worker.eventSink_ = sink;
  }
  ~HookedRun() {
    // Once the sink is cleared, any later DialogHook call returns no value.
    worker_.eventSink_ = nullptr;
    mDialogHook::ClearHookTarget();
  }
  HookedRun(const HookedRun&) = delete;
  HookedRun& operator=(const HookedRun&) = delete;

 private:
  GCommonDialog& worker_;
};

// A null runner takes whichever runner is installed at this moment; a later setDialogRunner does
// not change this object.
GCommonDialog::GCommonDialog(std::shared_ptr<DialogRunner> runner) : runner_(std::move(runner)) {
  if (!runner_) runner_ = installedDialogRunner();
}

void GCommonDialog::fillCustomColorsOnce() {
  // The fill runs once per object, on the first color access or color dialog, so values later set
  // through setCustomColor are never overwritten.
  if (customColorsFilled_) return;
  for (std::size_t i = 0; i < customColors_.size(); ++i)
    customColors_[i] = core::translateColor(0x80000000u | static_cast<std::uint32_t>(i));
  customColorsFilled_ = true;
}

core::OleColor GCommonDialog::CustomColor(std::int32_t i) {
  fillCustomColorsOnce();
  // Any index outside 0 to 15 reads as 0xFFFFFFFF, and writes to it are dropped.
  if (i < 0 || i > 15) return 0xFFFFFFFFu;
  return customColors_[static_cast<std::size_t>(i)];
}

void GCommonDialog::setCustomColor(std::int32_t i, core::OleColor color) {
  fillCustomColorsOnce();
  if (i < 0 || i > 15) return;
  customColors_[static_cast<std::size_t>(i)] = color;
}

bool GCommonDialog::VBChooseColor(core::OleColor& Color, bool& AnyColor, bool& FullOpen,
                                  bool& DisableFullOpen, std::int32_t Owner, std::int32_t& /*flags*/,
                                  bool Hook, DialogHookSink* EventSink) {
  ChooseColorRecord record;
  record.lStructSize = ChooseColorRecord::kSize;
  if (Owner != kOwnerNone) record.hwndOwner = Owner;
  // With CC_RGBINIT, the dialog opens on the caller's current color.
  record.rgbResult = Color;
  record.Flags = CC_RGBINIT | (AnyColor ? CC_ANYCOLOR : CC_SOLIDCOLOR) |
                 (FullOpen ? CC_FULLOPEN : 0) | (DisableFullOpen ? CC_PREVENTFULLOPEN : 0);
  record.Flags &= -49;  // never a hook or template the caller did not ask for
  {
    // The hook target and sink live only within this block, so they are cleared before the results
    // are read, even if the runner throws.
    HookedRun run(*this, Hook, EventSink);
    if (Hook) {
      record.lpfnHook = &mDialogHook::ColorDialogHookProc;
      record.Flags |= CC_ENABLEHOOK;
    }
    fillCustomColorsOnce();
    // The dialog edits the member array in place, so custom colors the user picks carry over to
    // the next color dialog from this object.
    record.lpCustColors = &customColors_;
    apiReturn_ = runner_->ChooseColorA(record);
  }
  // Only a return of exactly 1 counts as confirmed.
  if (apiReturn_ == 1) {
    Color = record.rgbResult;
    return true;
  }
  extendedError_ = static_cast<std::int32_t>(runner_->CommDlgExtendedError());
  // On a cancel or failure, Color becomes 0xFFFFFFFF and extendedError_ holds the runner's reason,
  // which is 0 for a cancel.
  Color = 0xFFFFFFFFu;
  return false;
}

bool GCommonDialog::VBChooseFont(StdFont& CurFont, std::int32_t& PrinterDC, std::int32_t Owner,
                                 core::OleColor& Color, std::int32_t& MinSize,
                                 std::int32_t& MaxSize, std::int32_t& flags, bool Hook,
                                 DialogHookSink* EventSink) {
  apiReturn_ = 0;
  extendedError_ = 0;
  // A PrinterDC of -1 asks this method to choose: 0, or the default printer's DC when
  // CF_PRINTERFONTS is already requested. Any other value is taken as a printer DC and forces
  // printer fonts. The chosen DC is written back to the caller.
  if (PrinterDC == -1) {
    PrinterDC = 0;
    if (FlagSet(flags, CF_PRINTERFONTS)) PrinterDC = runner_->defaultPrinterDC();
  } else {
    flags |= CF_PRINTERFONTS;
  }
  // Each derived flag is written into the caller's flags even if the dialog is then cancelled.
  if (!FlagSet(flags, CF_PRINTERFONTS)) flags |= CF_SCREENFONTS;
  if (Color != 0) flags |= CF_EFFECTS;
  if (MinSize != 0 || MaxSize != 0) flags |= CF_LIMITSIZE;
  // CF_INITTOLOGFONTSTRUCT makes the dialog start from logFont, which is filled below.
  flags = (flags & ~0x258) | CF_INITTOLOGFONTSTRUCT;

  LogFontRecord logFont;
  const double size = CurFont.Size();
  // Points to pixels: size*20 gives twips, which are divided by twips per pixel. 12 pt at 15 twips
  // per pixel gives 240/15 = 16, stored as -16 so it is read as a character height.
  logFont.lfHeight = roundToLong(-(size * 20.0 / runner_->twipsPerPixelY()));
  logFont.lfWeight = CurFont.Weight();
  logFont.lfItalic = CurFont.Italic() ? 1 : 0;
  logFont.lfUnderline = CurFont.Underline() ? 1 : 0;
  logFont.lfStrikeOut = CurFont.Strikethrough() ? 1 : 0;
  logFont.setFaceName(CurFont.Name());

  ChooseFontRecord record;
  record.lStructSize = ChooseFontRecord::kSize;
  if (Owner != kOwnerNone) record.hwndOwner = Owner;
  record.hDC = PrinterDC;
  record.lpLogFont = &logFont;
  // The record's point size is in tenths: 10.5 pt becomes 105.
  record.iPointSize = roundToLong(10.0 * size);
  record.Flags = flags;
  record.rgbColors = Color;
  record.nSizeMin = MinSize;
  record.nSizeMax = MaxSize;
  {
    HookedRun run(*this, Hook, EventSink);
    if (Hook) {
      record.lpfnHook = &mDialogHook::FontDialogHookProc;
      record.Flags |= CF_ENABLEHOOK;
    }
    apiReturn_ = runner_->ChooseFontA(record);
  }
  // On failure, CurFont and Color stay as they were, while flags keeps the bits derived above.
  if (apiReturn_ != 1) {
    extendedError_ = static_cast<std::int32_t>(runner_->CommDlgExtendedError());
    return false;
  }
  flags = record.Flags;
  Color = record.rgbColors;
  // Bold comes from the dialog's font type, while the weight is copied separately from logFont.
  CurFont.setBold((record.nFontType & BOLD_FONTTYPE) != 0);
  CurFont.setItalic(logFont.lfItalic != 0);
  CurFont.setStrikethrough(logFont.lfStrikeOut != 0);
  CurFont.setUnderline(logFont.lfUnderline != 0);
  CurFont.setWeight(static_cast<std::int16_t>(logFont.lfWeight));
  // Tenths back to points: 105 gives 10.5.
  CurFont.setSize(record.iPointSize / 10.0);
  CurFont.setName(logFont.faceName());
  return true;
}

bool GCommonDialog::VBGetOpenFileName2(std::string& FileName, std::string& FileTitle,
                                       bool& FileMustExist, bool& MultiSelect, bool& ReadOnly,
                                       bool& HideReadOnly, std::string& Filter,
                                       std::int32_t& FilterIndex, std::string& InitDir,
                                       std::string& DlgTitle, std::string& DefaultExt,
                                       std::int32_t Owner, std::int32_t& flags, bool Hook,
                                       std::int32_t hInstance, std::int32_t TemplateName,
                                       DialogHookSink* EventSink) {
  apiReturn_ = 0;
  extendedError_ = 0;
  OpenFileNameRecord record;
  record.lStructSize = OpenFileNameRecord::kSize;
  // Only these four booleans and a template request come from the caller; the other bits in flags
  // are not passed to the dialog.
  record.Flags = (FileMustExist ? OFN_FILEMUSTEXIST : 0) | (MultiSelect ? OFN_ALLOWMULTISELECT : 0) |
                 (ReadOnly ? OFN_READONLY : 0) | (HideReadOnly ? OFN_HIDEREADONLY : 0);
  record.Flags &= ~OFN_ENABLEHOOK;
  if (Owner != kOwnerNone) record.hwndOwner = Owner;
  record.lpstrInitialDir = InitDir;
  record.lpstrDefExt = DefaultExt;
  record.lpstrTitle = DlgTitle;
  if (MultiSelect) record.Flags |= OFN_EXPLORER;
  // A template is used only when the caller's flags ask for one and hInstance is positive.
  if (FlagSet(flags, OFN_ENABLETEMPLATE) && hInstance > 0) {
    record.Flags |= OFN_ENABLETEMPLATE;
    record.hInstance = hInstance;
    record.lpTemplateName = TemplateName;
  }
  record.lpstrFilter = convertFilter(Filter);
  record.nFilterIndex = FilterIndex;
  // The file and title buffers get the same size: 8192 for multi-selection and 260 otherwise.
  const std::int32_t bufferSize = MultiSelect ? kMultiFileBuffer : kSingleFileBuffer;
  record.lpstrFile = paddedBuffer(FileName, bufferSize);
  record.nMaxFile = bufferSize;
  record.lpstrFileTitle = paddedBuffer(FileTitle, bufferSize);
  record.nMaxFileTitle = bufferSize;
  {
    HookedRun run(*this, Hook, EventSink);
    if (Hook) {
      record.lpfnHook = &mDialogHook::FileDialogHookProc;
      record.Flags |= OFN_EXPLORER | OFN_ENABLEHOOK;
    }
    apiReturn_ = runner_->GetOpenFileNameA(record);
  }
  if (apiReturn_ == 1) {
    if (MultiSelect) {
      // Folder, NUL, names separated by NULs, two NULs: kept whole for
      // ParseMultiFileName, without the unused rest of the buffer.
      const std::size_t end = record.lpstrFile.find(std::string(2, '\0'));
      // end + 2 keeps both closing NULs, which parseMultiFileName needs in order to recognise a
      // multi-selection buffer. FileTitle is not updated in this case.
      FileName = end == std::string::npos ? record.lpstrFile : record.lpstrFile.substr(0, end + 2);
    } else {
      FileName = textBeforeNul(record.lpstrFile);
      FileTitle = textBeforeNul(record.lpstrFileTitle);
    }
    flags = record.Flags;
    FilterIndex = record.nFilterIndex;
    // Filter becomes the chosen entry, as description NUL pattern, taken from the list built
    // above.
    Filter = PickFilterPair(record.lpstrFilter, FilterIndex);
    // ReadOnly takes the read-only state the dialog returned in its flags.
    ReadOnly = FlagSet(record.Flags, OFN_READONLY);
    return true;
  }
  extendedError_ = static_cast<std::int32_t>(runner_->CommDlgExtendedError());
  FileName.clear();
  FileTitle.clear();
  Filter.clear();
  flags = 0;
  // After a failure, FilterIndex is -1 here, whereas the save dialog resets it to 0.
  FilterIndex = -1;
  return false;
}

bool GCommonDialog::VBGetSaveFileName2(std::string& FileName, std::string& FileTitle,
                                       bool& OverWritePrompt, std::string& Filter,
                                       std::int32_t& FilterIndex, std::string& InitDir,
                                       std::string& DlgTitle, std::string& DefaultExt,
                                       std::int32_t Owner, std::int32_t& flags, bool Hook,
                                       std::int32_t hInstance, std::int32_t TemplateName,
                                       DialogHookSink* EventSink) {
  apiReturn_ = 0;
  extendedError_ = 0;
  OpenFileNameRecord record;
  record.lStructSize = OpenFileNameRecord::kSize;
  // Read-only is always hidden in the save dialog, and caller flags other than a template request
  // are not used.
  record.Flags = (OverWritePrompt ? OFN_OVERWRITEPROMPT : 0) | OFN_HIDEREADONLY;
  record.Flags &= ~OFN_ENABLEHOOK;
  if (Owner != kOwnerNone) record.hwndOwner = Owner;
  record.lpstrInitialDir = InitDir;
  record.lpstrDefExt = DefaultExt;
  record.lpstrTitle = DlgTitle;
  if (FlagSet(flags, OFN_ENABLETEMPLATE) && hInstance > 0) {
    record.Flags |= OFN_ENABLETEMPLATE;
    record.hInstance = hInstance;
    record.lpTemplateName = TemplateName;
  }
  record.lpstrFilter = convertFilter(Filter);
  record.nFilterIndex = FilterIndex;
  // The save dialog always uses the 260-character buffers.
  record.lpstrFile = paddedBuffer(FileName, kSingleFileBuffer);
  record.nMaxFile = kSingleFileBuffer;
  record.lpstrFileTitle = paddedBuffer(FileTitle, kSingleFileBuffer);
  record.nMaxFileTitle = kSingleFileBuffer;
  {
    HookedRun run(*this, Hook, EventSink);
    if (Hook) {
      record.lpfnHook = &mDialogHook::FileDialogHookProc;
      record.Flags |= OFN_EXPLORER | OFN_ENABLEHOOK;
    }
    apiReturn_ = runner_->GetSaveFileNameA(record);
  }
  if (apiReturn_ == 1) {
    FileName = textBeforeNul(record.lpstrFile);
    FileTitle = textBeforeNul(record.lpstrFileTitle);
    flags = record.Flags;
    FilterIndex = record.nFilterIndex;
    Filter = PickFilterPair(record.lpstrFilter, FilterIndex);
    return true;
  }
  extendedError_ = static_cast<std::int32_t>(runner_->CommDlgExtendedError());
  FileName.clear();
  FileTitle.clear();
  Filter.clear();
  flags = 0;
  FilterIndex = 0;
  return false;
}

bool GCommonDialog::VBGetOpenFileName(std::string& FileName, std::string& FileTitle,
                                      bool& FileMustExist, bool& MultiSelect, bool& ReadOnly,
                                      bool& HideReadOnly, std::string& Filter,
                                      std::int32_t& FilterIndex, std::string& InitDir,
                                      std::string& DlgTitle, std::string& DefaultExt,
                                      std::int32_t Owner, std::int32_t& flags, bool Hook,
                                      DialogHookSink* EventSink) {
  // Clearing the template bit means VBGetOpenFileName2 never installs a template, whatever the
  // caller passed.
  flags &= ~OFN_ENABLETEMPLATE;
  return VBGetOpenFileName2(FileName, FileTitle, FileMustExist, MultiSelect, ReadOnly,
                            HideReadOnly, Filter, FilterIndex, InitDir, DlgTitle, DefaultExt,
                            Owner, flags, Hook, 0, 0, EventSink);
}

bool GCommonDialog::VBGetSaveFileName(std::string& FileName, std::string& FileTitle,
                                      bool& OverWritePrompt, std::string& Filter,
                                      std::int32_t& FilterIndex, std::string& InitDir,
                                      std::string& DlgTitle, std::string& DefaultExt,
                                      std::int32_t Owner, std::int32_t& flags, bool Hook,
                                      DialogHookSink* EventSink) {
  flags &= ~OFN_ENABLETEMPLATE;
  return VBGetSaveFileName2(FileName, FileTitle, OverWritePrompt, Filter, FilterIndex, InitDir,
                            DlgTitle, DefaultExt, Owner, flags, Hook, 0, 0, EventSink);
}

bool GCommonDialog::VBPrintDlg(std::int32_t& PrinterDC, std::int32_t& PrintRange,
                               bool& DisablePageNumbers, std::int32_t& FromPage,
                               std::int32_t& ToPage, bool& DisableSelection, std::int16_t& Copies,
                               bool& ShowPrintToFile, bool& DisablePrintToFile, bool& PrintToFile,
                               bool& Collate, bool& PreventWarning, std::int32_t Owner,
                               PrinterObject* Printer, std::int32_t& flags, bool Hook,
                               DialogHookSink* EventSink) {
  apiReturn_ = 0;
  extendedError_ = 0;
  PrintDlgRecord record;
  record.lStructSize = PrintDlgRecord::kSize;
  record.hwndOwner = Owner;
  // Unlike the file dialogs, this keeps the caller's flags and adds the booleans to them.
  // PD_RETURNDC makes the dialog return a device context for PrinterDC.
  std::int32_t recordFlags = flags | (DisablePageNumbers ? PD_NOPAGENUMS : 0) |
                             (DisablePrintToFile ? PD_DISABLEPRINTTOFILE : 0) |
                             (DisableSelection ? PD_NOSELECTION : 0) |
                             (PrintToFile ? PD_PRINTTOFILE : 0) |
                             (ShowPrintToFile ? 0 : PD_HIDEPRINTTOFILE) |
                             (PreventWarning ? PD_NOWARNING : 0) | (Collate ? PD_COLLATE : 0) |
                             PD_RETURNDC | PD_USEDEVMODECOPIESANDCOLLATE;
  // A PrintRange of 1 selects page numbers and 2 the selection; any other value adds neither flag.
  if (PrintRange == 1) recordFlags |= PD_PAGENUMS;
  if (PrintRange == 2) recordFlags |= PD_SELECTION;
  // Hooks and templates come only from the Hook argument below, never from the caller's flags.
  recordFlags &= ~(PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK | PD_ENABLEPRINTTEMPLATE |
                   PD_ENABLESETUPTEMPLATE);
  record.Flags = recordFlags;
  record.nFromPage = wordField(FromPage);
  record.nToPage = wordField(ToPage);
  // Pages may range from 1 to 65535.
  record.nMinPage = 1;
  record.nMaxPage = 0xFFFF;
  record.nCopies = static_cast<std::uint16_t>(Copies);
  {
    HookedRun run(*this, Hook, EventSink);
    if (Hook) {
      // A print-setup request gets the setup hook; otherwise the print hook is used.
      if (FlagSet(record.Flags, PD_PRINTSETUP)) {
        record.lpfnSetupHook = &mDialogHook::PrintSetupHookProc;
        record.Flags |= PD_ENABLESETUPHOOK;
      } else {
        record.lpfnPrintHook = &mDialogHook::PrintDialogHookProc;
        record.Flags |= PD_ENABLEPRINTHOOK;
      }
    }
    apiReturn_ = static_cast<std::int16_t>(runner_->PrintDlgA(record));
  }
  if (apiReturn_ != 1) {
    extendedError_ = static_cast<std::int32_t>(runner_->CommDlgExtendedError());
    return false;
  }
  PrinterDC = record.hDC;
  // Page numbers take precedence over selection when both flags come back.
  PrintRange = FlagSet(record.Flags, PD_PAGENUMS) ? 1 : FlagSet(record.Flags, PD_SELECTION) ? 2 : 0;
  FromPage = record.nFromPage;
  ToPage = record.nToPage;
  PrintToFile = (record.Flags & PD_PRINTTOFILE) != 0;
  // Only the first kKeptSize bytes of the device mode are kept in devModeCopy_, or fewer when the
  // dialog returned less.
  devModeCopy_.assign(record.hDevMode.begin(),
                      record.hDevMode.begin() +
                          static_cast<std::ptrdiff_t>(
                              std::min(record.hDevMode.size(), DevModeFields::kKeptSize)));
  const DevModeFields mode = DevModeFields::read(devModeCopy_);
  // With PD_COLLATE set in the result, the record's copy count is used; otherwise collate and
  // copies come from the device mode, where a collate value of 1 means on.
  if (FlagSet(record.Flags, PD_COLLATE)) {
    Collate = true;
    Copies = static_cast<std::int16_t>(record.nCopies);
  } else {
    Collate = mode.collate == 1;
    Copies = mode.copies;
  }
  // The driver, device and port names are kept in members.
  const DevNames names = DevNames::read(record.hDevNames);
  driverName_ = names.driver;
  deviceName_ = names.device;
  portName_ = names.port;
  // The printer object gets the final copy count, plus the device mode's orientation, paper size
  // and quality.
  updatePrinter(Printer, Copies, mode);
  return true;
}

bool GCommonDialog::VBPageSetupDlg2(std::int32_t Owner, bool& DisableMargins,
                                    bool& DisableOrientation, bool& DisablePaper,
                                    bool& DisablePrinter, float& LeftMargin, float& MinLeftMargin,
                                    float& RightMargin, float& MinRightMargin, float& TopMargin,
                                    float& MinTopMargin, float& BottomMargin,
                                    float& MinBottomMargin, std::int32_t& PaperSize,
                                    std::int32_t& Orientation, std::int32_t& PrintQuality,
                                    std::int32_t& Units, PrinterObject* Printer,
                                    std::int32_t& /*flags*/, bool Hook,
                                    DialogHookSink* EventSink) {
  apiReturn_ = 0;
  extendedError_ = 0;
  PageSetupDlgRecord record;
  record.lStructSize = PageSetupDlgRecord::kSize;
  record.hwndOwner = Owner;
  // Units 0 means inches, exchanged in thousandths; any other value means millimetres, exchanged
  // in hundredths. A 1.25 inch margin goes out as 1250, and a 25.4 mm margin as 2540.
  const bool inches = Units == 0;
  const double scale = inches ? 1000.0 : 100.0;
  const auto scaled = [scale](float margin) { return roundToLong(margin * scale); };
  record.rtMargin = {scaled(LeftMargin), scaled(TopMargin), scaled(RightMargin),
                     scaled(BottomMargin)};
  record.rtMinMargin = {scaled(MinLeftMargin), scaled(MinTopMargin), scaled(MinRightMargin),
                        scaled(MinBottomMargin)};
  record.Flags = (DisableMargins ? PSD_DISABLEMARGINS : 0) |
                 (DisableOrientation ? PSD_DISABLEORIENTATION : 0) |
                 (DisablePaper ? PSD_DISABLEPAPER : 0) | (DisablePrinter ? PSD_DISABLEPRINTER : 0) |
                 (inches ? PSD_INTHOUSANDTHSOFINCHES : PSD_INHUNDREDTHSOFMILLIMETERS);
  std::int32_t result = 0;
  {
    HookedRun run(*this, Hook, EventSink);
    if (Hook) {
      record.lpfnPageSetupHook = &mDialogHook::PageSetupHookProc;
      record.Flags |= PSD_ENABLEPAGESETUPHOOK;
    }
    result = runner_->PageSetupDlgA(record);
  }
  // A zero result leaves every reference unchanged, and extendedError_ stays 0 here.
  if (result == 0) return false;
  // Dividing by the same scale restores the caller's units: 1250 becomes 1.25.
  const auto unscaled = [scale](std::int32_t v) { return static_cast<float>(v / scale); };
  LeftMargin = unscaled(record.rtMargin.left);
  TopMargin = unscaled(record.rtMargin.top);
  RightMargin = unscaled(record.rtMargin.right);
  BottomMargin = unscaled(record.rtMargin.bottom);
  MinLeftMargin = unscaled(record.rtMinMargin.left);
  MinTopMargin = unscaled(record.rtMinMargin.top);
  MinRightMargin = unscaled(record.rtMinMargin.right);
  MinBottomMargin = unscaled(record.rtMinMargin.bottom);
  const std::size_t kept = std::min(record.hDevMode.size(), DevModeFields::kKeptSize);
  const DevModeFields mode = DevModeFields::read(
      std::vector<std::uint8_t>(record.hDevMode.begin(),
                                record.hDevMode.begin() + static_cast<std::ptrdiff_t>(kept)));
  PaperSize = mode.paperSize;
  Orientation = mode.orientation;
  PrintQuality = mode.printQuality;
  // The printer's copy count comes from the device mode.
  updatePrinter(Printer, mode.copies, mode);
  return true;
}

bool GCommonDialog::VBPageSetupDlg(std::int32_t Owner, bool& DisableMargins,
                                   bool& DisableOrientation, bool& DisablePaper,
                                   bool& DisablePrinter, std::int32_t& LeftMargin,
                                   std::int32_t& MinLeftMargin, std::int32_t& RightMargin,
                                   std::int32_t& MinRightMargin, std::int32_t& TopMargin,
                                   std::int32_t& MinTopMargin, std::int32_t& BottomMargin,
                                   std::int32_t& MinBottomMargin, std::int32_t& PaperSize,
                                   std::int32_t& Orientation, std::int32_t& PrintQuality,
                                   std::int32_t& Units, PrinterObject* Printer,
                                   std::int32_t& flags, bool Hook, DialogHookSink* EventSink) {
  // The whole-number margins go through the float version and come back through roundToLong, so
  // fractional dialog results are not kept exactly.
  std::array<float, 8> margins = {
      static_cast<float>(LeftMargin),  static_cast<float>(MinLeftMargin),
      static_cast<float>(RightMargin), static_cast<float>(MinRightMargin),
      static_cast<float>(TopMargin),   static_cast<float>(MinTopMargin),
      static_cast<float>(BottomMargin), static_cast<float>(MinBottomMargin)};
  const bool confirmed = VBPageSetupDlg2(
      Owner, DisableMargins, DisableOrientation, DisablePaper, DisablePrinter, margins[0],
      margins[1], margins[2], margins[3], margins[4], margins[5], margins[6], margins[7],
      PaperSize, Orientation, PrintQuality, Units, Printer, flags, Hook, EventSink);
  // The order of this table matches the margins array above, so each result returns to its own
  // reference.
  std::int32_t* wholes[8] = {&LeftMargin, &MinLeftMargin, &RightMargin, &MinRightMargin,
                             &TopMargin,  &MinTopMargin,  &BottomMargin, &MinBottomMargin};
  for (std::size_t i = 0; i < margins.size(); ++i) *wholes[i] = roundToLong(margins[i]);
  return confirmed;
}

std::string GCommonDialog::VBGetFileTitle(const std::string& sFIle) {
  std::string buffer;
  // Any nonzero answer, whether for an invalid name or a buffer that is too small, gives an empty
  // string.
  if (runner_->GetFileTitleA(sFIle, buffer, kSingleFileBuffer) != 0) return {};
  return textBeforeNul(buffer);
}

std::optional<std::int32_t> GCommonDialog::DialogHook(std::int32_t hDlg, std::uint32_t msg,
                                                      std::intptr_t wParam, std::intptr_t lParam) {
  // Without a sink, that is outside a hooked run, every message returns no value.
  DialogHookSink* sink = eventSink_;
  if (!sink) return std::nullopt;
  switch (msg) {
    case WM_INITDIALOG:
      return sink->InitDialog(hDlg);
    case WM_NOTIFY: {
      // lParam carries a pointer to the notification header; 0 is ignored.
      if (lParam == 0) return std::nullopt;
      const auto* header = reinterpret_cast<const NotifyHeader*>(lParam);
      switch (header->code) {
        case CDN_TYPECHANGE:
          return sink->TypeChange(hDlg);
        case CDN_FILEOK:
          // A refusing sink stores 1 as the dialog's message result and returns 1, which keeps the
          // file dialog open. Acceptance stores 0.
          if (!sink->ConfirmOK()) {
            runner_->setDialogMessageResult(hDlg, 1);
            return 1;
          }
          runner_->setDialogMessageResult(hDlg, 0);
          return std::nullopt;
        case CDN_FOLDERCHANGE:
          return sink->FolderChange(hDlg);
        case CDN_SELCHANGE:
          return sink->FileChange(hDlg);
        default:
          return std::nullopt;
      }
    }
    case WM_COMMAND: {
      // wParam and lParam are cut to 32 bits for the sink, and the sink's reply is not passed on.
      auto w = static_cast<std::int32_t>(wParam);
      auto l = static_cast<std::int32_t>(lParam);
      sink->WMCommand(hDlg, w, l);
      return std::nullopt;
    }
    case WM_DESTROY:
      // The sink is told that the dialog is closing, and the message then returns no value.
      sink->DialogClose();
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace dialogs
