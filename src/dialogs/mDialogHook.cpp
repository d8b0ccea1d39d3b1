/*
 * Keeps one program-wide weak reference to the worker running a hooked dialog, set and cleared
 * through the three slot functions. The six hook procedures differ only in name, and each forwards
 * the message to the same dispatch function. That function looks up the slot on every message, so
 * changing the slot redirects notifications at once.
 */
#include "dialogs/mDialogHook.h"

#include "dialogs/GCommonDialog.h"

namespace dialogs::mDialogHook {
namespace {

// A function-local static is built on first call, so the slot exists before any procedure or
// setter uses it.
std::weak_ptr<GCommonDialog>& slot() {
  static std::weak_ptr<GCommonDialog> target;
  return target;
}

// The body all six procedures share: without a target the platform's default
// handling goes on (0); otherwise the worker decides, empty meaning 0.
std::int32_t dispatch(std::int32_t hDlg, std::uint32_t msg, std::intptr_t wParam,
                      std::intptr_t lParam) {
  // Locking gives this call shared ownership, so the worker stays alive while its DialogHook runs
  // even if every other owner lets it go.
  const auto target = GetHookTarget();
  if (!target) return 0;
  return target->DialogHook(hDlg, msg, wParam, lParam).value_or(0);
}

}  // namespace

void SetHookTarget(const std::shared_ptr<GCommonDialog>& worker) { slot() = worker; }
void ClearHookTarget() { slot().reset(); }
std::shared_ptr<GCommonDialog> GetHookTarget() { return slot().lock(); }

std::int32_t FileDialogHookProc(std::int32_t h, std::uint32_t m, std::intptr_t w, std::intptr_t l) {
  return dispatch(h, m, w, l);
}
std::int32_t FontDialogHookProc(std::int32_t h, std::uint32_t m, std::intptr_t w, std::intptr_t l) {
  return dispatch(h, m, w, l);
}
std::int32_t PrintDialogHookProc(std::int32_t h, std::uint32_t m, std::intptr_t w,
                                 std::intptr_t l) {
  return dispatch(h, m, w, l);
}
std::int32_t PrintSetupHookProc(std::int32_t h, std::uint32_t m, std::intptr_t w, std::intptr_t l) {
  return dispatch(h, m, w, l);
}
std::int32_t PageSetupHookProc(std::int32_t h, std::uint32_t m, std::intptr_t w, std::intptr_t l) {
  return dispatch(h, m, w, l);
}
std::int32_t ColorDialogHookProc(std::int32_t h, std::uint32_t m, std::intptr_t w,
                                 std::intptr_t l) {
  return dispatch(h, m, w, l);
}

}  // namespace dialogs::mDialogHook
