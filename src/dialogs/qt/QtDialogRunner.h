// The dialog runner over Qt: the colour, font, file (non-native, so the hook
// notifications can be raised), print and page-setup dialogs, driven by the
// records, and help through the desktop's default viewer. Printer device
// contexts it returns are QPrinter objects kept here by handle.
#pragma once

#include <QPointer>

#include <map>
#include <memory>

#include "dialogs/DialogRunner.h"
#include "dialogs/qt/QtWindowHandles.h"

class QPrinter;

namespace dialogs {

class QtDialogRunner : public DialogRunner {
 public:
  QtDialogRunner();
  ~QtDialogRunner() override;

  std::int32_t ChooseColorA(ChooseColorRecord& record) override;
  std::int32_t ChooseFontA(ChooseFontRecord& record) override;
  std::int32_t GetOpenFileNameA(OpenFileNameRecord& record) override;
  std::int32_t GetSaveFileNameA(OpenFileNameRecord& record) override;
  std::int32_t PrintDlgA(PrintDlgRecord& record) override;
  std::int32_t PageSetupDlgA(PageSetupDlgRecord& record) override;
  std::int32_t WinHelpA(std::int32_t owner, const std::string& helpFile, std::int32_t command,
                        std::intptr_t data) override;
  std::uint32_t CommDlgExtendedError() override { return lastError_; }
  std::int16_t GetFileTitleA(const std::string& file, std::string& buffer,
                             std::uint16_t bufferSize) override;
  std::int32_t defaultPrinterDC() override;

  std::int32_t GetParent(std::int32_t window) override;
  bool GetWindowRect(std::int32_t window, Rect32& rect) override;
  bool MoveWindow(std::int32_t window, std::int32_t left, std::int32_t top, std::int32_t width,
                  std::int32_t height, bool repaint) override;
  std::optional<Rect32> workArea() override;
  Point32 screenSizePixels() override;
  double twipsPerPixelY() override;
  void setDialogMessageResult(std::int32_t window, std::int32_t value) override;

  // The printer behind a device context this runner returned, or nullptr.
  QPrinter* printerOf(std::int32_t deviceContext) const;
  QtWindowHandles& handles() { return handles_; }

 private:
  std::int32_t runFileDialog(OpenFileNameRecord& record, bool save);
  std::int32_t keepPrinter(std::unique_ptr<QPrinter> printer);

  QtWindowHandles handles_;
  std::map<std::int32_t, std::unique_ptr<QPrinter>> printers_;
  std::int32_t nextPrinter_ = 0x20000;
  std::uint32_t lastError_ = 0;
};

// Makes the Qt runner the one new dialog objects use (call once a QApplication
// exists).
void installQtDialogRunner();

}  // namespace dialogs
