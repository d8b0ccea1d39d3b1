// The platform calls the common dialog class makes, behind one interface: the
// dialog functions themselves and the few window-manager calls a hook handler
// uses on a running dialog. The Qt runner shows real dialogs; tests substitute
// a scripted runner, so the class logic runs without a person.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dialogs/DialogRecords.h"

namespace dialogs {

class DialogRunner {
 public:
  virtual ~DialogRunner() = default;

  // The dialog functions: each runs one modal dialog over the record, fills
  // the results into it and returns nonzero when the user confirmed.
  virtual std::int32_t ChooseColorA(ChooseColorRecord& record) = 0;
  virtual std::int32_t ChooseFontA(ChooseFontRecord& record) = 0;
  virtual std::int32_t GetOpenFileNameA(OpenFileNameRecord& record) = 0;
  virtual std::int32_t GetSaveFileNameA(OpenFileNameRecord& record) = 0;
  virtual std::int32_t PrintDlgA(PrintDlgRecord& record) = 0;
  virtual std::int32_t PageSetupDlgA(PageSetupDlgRecord& record) = 0;
  virtual std::int32_t WinHelpA(std::int32_t owner, const std::string& helpFile,
                                std::int32_t command, std::intptr_t data) = 0;
  // The reason the last dialog function returned 0 (0: the user cancelled).
  virtual std::uint32_t CommDlgExtendedError() = 0;
  // The title of a file into buffer (cut to bufferSize); 0 on success, a
  // negative value for an invalid name, or the size needed when too small.
  virtual std::int16_t GetFileTitleA(const std::string& file, std::string& buffer,
                                     std::uint16_t bufferSize) = 0;
  // The default printer's device context (0 when there is none); the printer
  // font option of the font dialog asks for it.
  virtual std::int32_t defaultPrinterDC() = 0;

  // Window-manager calls on dialog and owner windows, by handle.
  virtual std::int32_t GetParent(std::int32_t window) = 0;
  virtual bool GetWindowRect(std::int32_t window, Rect32& rect) = 0;
  virtual bool MoveWindow(std::int32_t window, std::int32_t left, std::int32_t top,
                          std::int32_t width, std::int32_t height, bool repaint) = 0;
  // The desktop's work area (SPI_GETWORKAREA); nullopt when it cannot be read.
  virtual std::optional<Rect32> workArea() = 0;
  // Screen size in pixels, used when the work area is unknown.
  virtual Point32 screenSizePixels() = 0;
  // Twips per pixel vertically at the screen's resolution (15 at 96 dpi).
  virtual double twipsPerPixelY() = 0;
  // SetWindowLongA(window, DWL_MSGRESULT, value): the result a dialog reads
  // back after a notification (nonzero after CDN_FILEOK refuses to close).
  virtual void setDialogMessageResult(std::int32_t window, std::int32_t value) = 0;
};

// The runner new dialog objects use. Until one is installed, a runner that
// fails every dialog (CDERR_DIALOGFAILURE) stands in, so nothing is shown and
// nothing crashes in a program that never set the platform up.
void setDialogRunner(std::shared_ptr<DialogRunner> runner);
std::shared_ptr<DialogRunner> installedDialogRunner();

}  // namespace dialogs
