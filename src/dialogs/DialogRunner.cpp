/*
 * Keeps one runner in a function-local static shared pointer, which setDialogRunner replaces and
 * installedDialogRunner reads. While the slot is empty, each read builds a fresh fallback whose
 * dialog functions all return 0 and whose window calls do nothing, so callers never receive a null
 * runner.
 */
#include "dialogs/DialogRunner.h"

#include "dialogs/DialogFlags.h"

namespace dialogs {
namespace {

// Stands in before a platform runner is installed: every dialog fails.
class UnavailableDialogRunner final : public DialogRunner {
 public:
  std::int32_t ChooseColorA(ChooseColorRecord&) override { return 0; }
  std::int32_t ChooseFontA(ChooseFontRecord&) override { return 0; }
  std::int32_t GetOpenFileNameA(OpenFileNameRecord&) override { return 0; }
  std::int32_t GetSaveFileNameA(OpenFileNameRecord&) override { return 0; }
  std::int32_t PrintDlgA(PrintDlgRecord&) override { return 0; }
  std::int32_t PageSetupDlgA(PageSetupDlgRecord&) override { return 0; }
  std::int32_t WinHelpA(std::int32_t, const std::string&, std::int32_t, std::intptr_t) override {
    return 0;
  }
  // Every failed dialog reports CDERR_DIALOGFAILURE, so callers record a failure rather than 0,
  // which would read as a cancel.
  std::uint32_t CommDlgExtendedError() override { return CDERR_DIALOGFAILURE; }
  std::int16_t GetFileTitleA(const std::string&, std::string&, std::uint16_t) override {
    return -1;
  }
  std::int32_t defaultPrinterDC() override { return 0; }
  std::int32_t GetParent(std::int32_t) override { return 0; }
  bool GetWindowRect(std::int32_t, Rect32&) override { return false; }
  bool MoveWindow(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                  bool) override {
    return false;
  }
  std::optional<Rect32> workArea() override { return std::nullopt; }
  Point32 screenSizePixels() override { return {}; }
  // The 96 dpi value, so font-height conversions still divide by a nonzero number.
  double twipsPerPixelY() override { return 15.0; }
  void setDialogMessageResult(std::int32_t, std::int32_t) override {}
};

// The static is created on first use, so installing a runner does not depend on the order in which
// static objects are initialised.
std::shared_ptr<DialogRunner>& slot() {
  static std::shared_ptr<DialogRunner> installed;
  return installed;
}

}  // namespace

void setDialogRunner(std::shared_ptr<DialogRunner> runner) { slot() = std::move(runner); }

std::shared_ptr<DialogRunner> installedDialogRunner() {
  // Each call here returns a new fallback object, while an installed runner is shared by every
  // caller.
  if (!slot()) return std::make_shared<UnavailableDialogRunner>();
  return slot();
}

}  // namespace dialogs
