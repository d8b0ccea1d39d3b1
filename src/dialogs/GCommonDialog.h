// The worker behind the common dialog object: fills each dialog's record from
// the caller's arguments, runs the dialog through the runner, reads the
// results back into the arguments, keeps the sixteen custom colours and the
// last printer's details, and dispatches hook notifications to the sink.
// Arguments are in/out references, as callers read the results from them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Colors.h"
#include "dialogs/DialogRecords.h"
#include "dialogs/DialogRunner.h"

namespace dialogs {

class DialogHookSink;
class PrinterObject;
class StdFont;

class GCommonDialog : public std::enable_shared_from_this<GCommonDialog> {
 public:
  explicit GCommonDialog(std::shared_ptr<DialogRunner> runner);

  bool VBChooseColor(core::OleColor& Color, bool& AnyColor, bool& FullOpen, bool& DisableFullOpen,
                     std::int32_t Owner, std::int32_t& flags, bool Hook, DialogHookSink* EventSink);

  bool VBChooseFont(StdFont& CurFont, std::int32_t& PrinterDC, std::int32_t Owner,
                    core::OleColor& Color, std::int32_t& MinSize, std::int32_t& MaxSize,
                    std::int32_t& flags, bool Hook, DialogHookSink* EventSink);

  bool VBGetOpenFileName2(std::string& FileName, std::string& FileTitle, bool& FileMustExist,
                          bool& MultiSelect, bool& ReadOnly, bool& HideReadOnly,
                          std::string& Filter, std::int32_t& FilterIndex, std::string& InitDir,
                          std::string& DlgTitle, std::string& DefaultExt, std::int32_t Owner,
                          std::int32_t& flags, bool Hook, std::int32_t hInstance,
                          std::int32_t TemplateName, DialogHookSink* EventSink);
  bool VBGetSaveFileName2(std::string& FileName, std::string& FileTitle, bool& OverWritePrompt,
                          std::string& Filter, std::int32_t& FilterIndex, std::string& InitDir,
                          std::string& DlgTitle, std::string& DefaultExt, std::int32_t Owner,
                          std::int32_t& flags, bool Hook, std::int32_t hInstance,
                          std::int32_t TemplateName, DialogHookSink* EventSink);
  // The same without a template: the template flag is cleared.
  bool VBGetOpenFileName(std::string& FileName, std::string& FileTitle, bool& FileMustExist,
                         bool& MultiSelect, bool& ReadOnly, bool& HideReadOnly,
                         std::string& Filter, std::int32_t& FilterIndex, std::string& InitDir,
                         std::string& DlgTitle, std::string& DefaultExt, std::int32_t Owner,
                         std::int32_t& flags, bool Hook, DialogHookSink* EventSink);
  bool VBGetSaveFileName(std::string& FileName, std::string& FileTitle, bool& OverWritePrompt,
                         std::string& Filter, std::int32_t& FilterIndex, std::string& InitDir,
                         std::string& DlgTitle, std::string& DefaultExt, std::int32_t Owner,
                         std::int32_t& flags, bool Hook, DialogHookSink* EventSink);

  // PrintRange: 0 all, 1 pages, 2 selection.
  bool VBPrintDlg(std::int32_t& PrinterDC, std::int32_t& PrintRange, bool& DisablePageNumbers,
                  std::int32_t& FromPage, std::int32_t& ToPage, bool& DisableSelection,
                  std::int16_t& Copies, bool& ShowPrintToFile, bool& DisablePrintToFile,
                  bool& PrintToFile, bool& Collate, bool& PreventWarning, std::int32_t Owner,
                  PrinterObject* Printer, std::int32_t& flags, bool Hook,
                  DialogHookSink* EventSink);

  // Units: 0 inches, otherwise millimetres.
  bool VBPageSetupDlg2(std::int32_t Owner, bool& DisableMargins, bool& DisableOrientation,
                       bool& DisablePaper, bool& DisablePrinter, float& LeftMargin,
                       float& MinLeftMargin, float& RightMargin, float& MinRightMargin,
                       float& TopMargin, float& MinTopMargin, float& BottomMargin,
                       float& MinBottomMargin, std::int32_t& PaperSize, std::int32_t& Orientation,
                       std::int32_t& PrintQuality, std::int32_t& Units, PrinterObject* Printer,
                       std::int32_t& flags, bool Hook, DialogHookSink* EventSink);
  // Whole-number margins: runs the Single version and rounds each margin.
  bool VBPageSetupDlg(std::int32_t Owner, bool& DisableMargins, bool& DisableOrientation,
                      bool& DisablePaper, bool& DisablePrinter, std::int32_t& LeftMargin,
                      std::int32_t& MinLeftMargin, std::int32_t& RightMargin,
                      std::int32_t& MinRightMargin, std::int32_t& TopMargin,
                      std::int32_t& MinTopMargin, std::int32_t& BottomMargin,
                      std::int32_t& MinBottomMargin, std::int32_t& PaperSize,
                      std::int32_t& Orientation, std::int32_t& PrintQuality, std::int32_t& Units,
                      PrinterObject* Printer, std::int32_t& flags, bool Hook,
                      DialogHookSink* EventSink);

  std::string VBGetFileTitle(const std::string& sFIle);

  std::int32_t APIReturn() const { return apiReturn_; }
  std::int32_t ExtendedError() const { return extendedError_; }

  // Entry i of the custom colour table (filled with system colours 0 to 15 on
  // first use); -1 outside 0 to 15, where writing is ignored.
  core::OleColor CustomColor(std::int32_t i);
  void setCustomColor(std::int32_t i, core::OleColor color);

  // Hook dispatch: the value the hook procedure returns (empty means 0).
  std::optional<std::int32_t> DialogHook(std::int32_t hDlg, std::uint32_t msg,
                                         std::intptr_t wParam, std::intptr_t lParam);

  // The last successful print dialog's printer.
  const std::string& driverName() const { return driverName_; }
  const std::string& deviceName() const { return deviceName_; }
  const std::string& portName() const { return portName_; }
  const std::vector<std::uint8_t>& devModeCopy() const { return devModeCopy_; }

  DialogRunner& runner() { return *runner_; }

 private:
  class HookedRun;
  void fillCustomColorsOnce();

  std::shared_ptr<DialogRunner> runner_;
  std::int32_t apiReturn_ = 0;
  std::int32_t extendedError_ = 0;
  CustomColorTable customColors_{};
  bool customColorsFilled_ = false;
  std::vector<std::uint8_t> devModeCopy_;
  std::string driverName_, deviceName_, portName_;
  DialogHookSink* eventSink_ = nullptr;  // set only while a hooked dialog runs
};

}  // namespace dialogs
