// What a running hooked dialog reports to: the members the hook dispatcher
// calls by their names. Any object offering them can receive a dialog's
// notifications; the common dialog object offers them and turns each into its
// event of the same meaning.
#pragma once

#include <cstdint>

namespace dialogs {

class DialogHookSink {
 public:
  virtual ~DialogHookSink() = default;
  virtual std::int32_t InitDialog(std::int32_t hDlg) = 0;
  virtual std::int32_t FileChange(std::int32_t hDlg) = 0;
  virtual std::int32_t FolderChange(std::int32_t hDlg) = 0;
  // False refuses the confirmation: the file dialog stays open.
  virtual bool ConfirmOK() = 0;
  virtual std::int32_t TypeChange(std::int32_t hDlg) = 0;
  virtual void WMCommand(std::int32_t hDlg, std::int32_t& wParam, std::int32_t& lParam) = 0;
  virtual void DialogClose() = 0;
};

}  // namespace dialogs
