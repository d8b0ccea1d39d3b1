/*
 * Implements the test dialog runner. Each dialog call copies its record into that dialog's call
 * list, along with the custom colour table or LOGFONT the record points to. It then hands the live
 * record to the matching script, whose return becomes the dialog's result. Window calls read and
 * change entries of the windows map. notify calls a hook directly with a notification header built
 * on the stack.
 */
#include "ScriptedDialogRunner.h"

#include "dialogs/DialogFlags.h"
#include "dialogs/FileNames.h"

namespace dialogs::testing {
namespace {

template <typename Record>
std::int32_t answer(const std::function<std::int32_t(Record&)>& script, Record& record) {
  // An unset script returns 0 without touching the record.
  return script ? script(record) : 0;
}

}  // namespace

std::int32_t ScriptedDialogRunner::notify(HookProc hook, std::int32_t hDlg, std::int32_t code) {
  NotifyHeader header;
  header.hwndFrom = hDlg;
  header.code = code;
  // The header lives in this stack frame, so the hook may read it only during the call and must
  // not keep its address.
  return hook(hDlg, WM_NOTIFY, 0, reinterpret_cast<std::intptr_t>(&header));
}

std::int32_t ScriptedDialogRunner::ChooseColorA(ChooseColorRecord& record) {
  // The table is copied by value before the script runs, so later writes through the pointer leave
  // the recorded call unchanged; a null pointer records a zeroed table.
  colorCalls.push_back({record, record.lpCustColors ? *record.lpCustColors : CustomColorTable{}});
  return answer(onChooseColor, record);
}

std::int32_t ScriptedDialogRunner::ChooseFontA(ChooseFontRecord& record) {
  fontCalls.push_back({record, record.lpLogFont ? *record.lpLogFont : LogFontRecord{}});
  return answer(onChooseFont, record);
}

std::int32_t ScriptedDialogRunner::GetOpenFileNameA(OpenFileNameRecord& record) {
  // Pushed before the script runs, so the stored copy holds what the caller passed, not the
  // script's results.
  openCalls.push_back(record);
  return answer(onOpen, record);
}

std::int32_t ScriptedDialogRunner::GetSaveFileNameA(OpenFileNameRecord& record) {
  saveCalls.push_back(record);
  return answer(onSave, record);
}

std::int32_t ScriptedDialogRunner::PrintDlgA(PrintDlgRecord& record) {
  printCalls.push_back(record);
  return answer(onPrint, record);
}

std::int32_t ScriptedDialogRunner::PageSetupDlgA(PageSetupDlgRecord& record) {
  pageSetupCalls.push_back(record);
  return answer(onPageSetup, record);
}

std::int32_t ScriptedDialogRunner::WinHelpA(std::int32_t owner, const std::string& helpFile,
                                            std::int32_t command, std::intptr_t data) {
  helpCalls.push_back({owner, helpFile, command, data});
  // Help requests are only recorded and always reported as succeeding.
  return 1;
}

std::int16_t ScriptedDialogRunner::GetFileTitleA(const std::string& file, std::string& buffer,
                                                 std::uint16_t bufferSize) {
  return fileTitleInto(file, buffer, bufferSize);
}

std::int32_t ScriptedDialogRunner::GetParent(std::int32_t window) {
  const auto it = windows.find(window);
  // An unknown window has parent 0.
  return it == windows.end() ? 0 : it->second.parent;
}

bool ScriptedDialogRunner::GetWindowRect(std::int32_t window, Rect32& rect) {
  const auto it = windows.find(window);
  if (it == windows.end()) return false;
  rect = it->second.rect;
  return true;
}

bool ScriptedDialogRunner::MoveWindow(std::int32_t window, std::int32_t left, std::int32_t top,
                                      std::int32_t width, std::int32_t height, bool) {
  const auto it = windows.find(window);
  if (it == windows.end()) return false;
  // Width and height become right and bottom: left 10 with width 100 gives right 110. The repaint
  // flag is ignored.
  it->second.rect = {left, top, left + width, top + height};
  return true;
}

void ScriptedDialogRunner::setDialogMessageResult(std::int32_t window, std::int32_t value) {
  // operator[] creates an entry for an unknown window, with a default rectangle and parent 0.
  windows[window].messageResult = value;
}

}  // namespace dialogs::testing
