// The hook procedures every hooked dialog runs with, and the one slot that
// tells them which worker is running a dialog. The slot is program-wide: one
// hooked dialog at a time receives notifications. It does not keep the worker
// alive; a worker that has gone is simply no target.
#pragma once

#include <cstdint>
#include <memory>

#include "dialogs/DialogRecords.h"

namespace dialogs {

class GCommonDialog;

namespace mDialogHook {

void SetHookTarget(const std::shared_ptr<GCommonDialog>& worker);
void ClearHookTarget();
// The worker in the slot, or none.
std::shared_ptr<GCommonDialog> GetHookTarget();

std::int32_t FileDialogHookProc(std::int32_t hDlg, std::uint32_t msg, std::intptr_t wParam,
                                std::intptr_t lParam);
std::int32_t FontDialogHookProc(std::int32_t hDlg, std::uint32_t msg, std::intptr_t wParam,
                                std::intptr_t lParam);
std::int32_t PrintDialogHookProc(std::int32_t hDlg, std::uint32_t msg, std::intptr_t wParam,
                                 std::intptr_t lParam);
std::int32_t PrintSetupHookProc(std::int32_t hDlg, std::uint32_t msg, std::intptr_t wParam,
                                std::intptr_t lParam);
std::int32_t PageSetupHookProc(std::int32_t hDlg, std::uint32_t msg, std::intptr_t wParam,
                               std::intptr_t lParam);
std::int32_t ColorDialogHookProc(std::int32_t hDlg, std::uint32_t msg, std::intptr_t wParam,
                                 std::intptr_t lParam);

}  // namespace mDialogHook
}  // namespace dialogs
