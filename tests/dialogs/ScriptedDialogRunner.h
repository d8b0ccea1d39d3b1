// A dialog runner for tests: records each record it is given (as it was at
// the call) and answers as the test's script says, raising hook messages the
// way a running dialog would. Windows are plain rectangles with parents.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "dialogs/DialogRunner.h"

namespace dialogs::testing {

class ScriptedDialogRunner : public DialogRunner {
 public:
  // Each answer may change the record (the dialog's results) and returns the
  // dialog function's result; without one every dialog is cancelled.
  std::function<std::int32_t(ChooseColorRecord&)> onChooseColor;
  std::function<std::int32_t(ChooseFontRecord&)> onChooseFont;
  std::function<std::int32_t(OpenFileNameRecord&)> onOpen;
  std::function<std::int32_t(OpenFileNameRecord&)> onSave;
  std::function<std::int32_t(PrintDlgRecord&)> onPrint;
  std::function<std::int32_t(PageSetupDlgRecord&)> onPageSetup;

  std::uint32_t extendedError = 0;
  std::int32_t defaultPrinter = 0;
  double twipsPerPixel = 15.0;
  std::optional<Rect32> desktopWorkArea;
  Point32 screen{1024, 768};

  // What the dialogs were given.
  struct ColorCall {
    ChooseColorRecord record;
    CustomColorTable customColors{};
  };
  struct FontCall {
    ChooseFontRecord record;
    LogFontRecord logFont;
  };
  struct HelpCall {
    std::int32_t owner;
    std::string file;
    std::int32_t command;
    std::intptr_t data;
  };
  std::vector<ColorCall> colorCalls;
  std::vector<FontCall> fontCalls;
  std::vector<OpenFileNameRecord> openCalls, saveCalls;
  std::vector<PrintDlgRecord> printCalls;
  std::vector<PageSetupDlgRecord> pageSetupCalls;
  std::vector<HelpCall> helpCalls;

  struct Window {
    Rect32 rect;
    std::int32_t parent = 0;
    std::int32_t messageResult = 0;
  };
  std::map<std::int32_t, Window> windows;

  // Sends a file-dialog notification to a hook as the dialog would.
  static std::int32_t notify(HookProc hook, std::int32_t hDlg, std::int32_t code);

  std::int32_t ChooseColorA(ChooseColorRecord& record) override;
  std::int32_t ChooseFontA(ChooseFontRecord& record) override;
  std::int32_t GetOpenFileNameA(OpenFileNameRecord& record) override;
  std::int32_t GetSaveFileNameA(OpenFileNameRecord& record) override;
  std::int32_t PrintDlgA(PrintDlgRecord& record) override;
  std::int32_t PageSetupDlgA(PageSetupDlgRecord& record) override;
  std::int32_t WinHelpA(std::int32_t owner, const std::string& helpFile, std::int32_t command,
                        std::intptr_t data) override;
  std::uint32_t CommDlgExtendedError() override { return extendedError; }
  std::int16_t GetFileTitleA(const std::string& file, std::string& buffer,
                             std::uint16_t bufferSize) override;
  std::int32_t defaultPrinterDC() override { return defaultPrinter; }
  std::int32_t GetParent(std::int32_t window) override;
  bool GetWindowRect(std::int32_t window, Rect32& rect) override;
  bool MoveWindow(std::int32_t window, std::int32_t left, std::int32_t top, std::int32_t width,
                  std::int32_t height, bool repaint) override;
  std::optional<Rect32> workArea() override { return desktopWorkArea; }
  Point32 screenSizePixels() override { return screen; }
  double twipsPerPixelY() override { return twipsPerPixel; }
  void setDialogMessageResult(std::int32_t window, std::int32_t value) override;
};

}  // namespace dialogs::testing
