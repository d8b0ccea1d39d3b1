// Hooked dialogs: the notifications a running dialog sends arrive as events in
// order, a DialogOK handler can keep the file dialog open, the single hook
// slot, and the window operations a handler uses.
#include <gtest/gtest.h>

#include "ScriptedDialogRunner.h"
#include "dialogs/DialogFlags.h"
#include "dialogs/GCommonDialog.h"
#include "dialogs/cCommonDialog.h"
#include "dialogs/mDialogHook.h"

namespace dialogs {
namespace {

using testing::ScriptedDialogRunner;

// These are fake handles for the file dialog and for the child window its hook receives; the
// child's parent is the dialog.
constexpr std::int32_t kFileDialog = 100;
constexpr std::int32_t kHookChild = 101;

class DialogHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    // A window entry holds a rect, a parent handle and a stored message result.
    runner->windows[kFileDialog] = {{10, 20, 410, 320}, 0, 0};
    runner->windows[kHookChild] = {{10, 20, 410, 40}, kFileDialog, 0};
    // Every signal is logged as text, so a test can compare the exact order of events.
    QObject::connect(&dialog, &cCommonDialog::InitDialog,
                     [this](std::int32_t h) { events.push_back("InitDialog " + std::to_string(h)); });
    QObject::connect(&dialog, &cCommonDialog::FileChange,
                     [this](std::int32_t) { events.push_back("FileChange"); });
    QObject::connect(&dialog, &cCommonDialog::FolderChange,
                     [this](std::int32_t) { events.push_back("FolderChange"); });
    QObject::connect(&dialog, &cCommonDialog::TypeChange,
                     [this](std::int32_t) { events.push_back("TypeChange"); });
    QObject::connect(&dialog, &cCommonDialog::DialogOK, [this](bool& bCancel) {
      events.push_back("DialogOK");
      // Each DialogOK refuses while refusals is still positive and counts it down, so refusals = 1
      // refuses only the first OK.
      bCancel = refusals-- > 0;
    });
    QObject::connect(&dialog, &cCommonDialog::WMCommand,
                     [this](std::int32_t, std::int32_t& w, std::int32_t&) {
                       events.push_back("WMCommand " + std::to_string(w));
                     });
    QObject::connect(&dialog, &cCommonDialog::DialogClose,
                     [this] { events.push_back("DialogClose"); });
  }

  // A file dialog session as the platform runs it: initialisation, a folder
  // and two selection changes, a type change, OK pressed until the hook lets
  // it close, then destruction.
  std::int32_t runHookedFileSession(OpenFileNameRecord& r) {
    HookProc hook = r.lpfnHook;
    // Without a hook in the record, the session does nothing and returns 0, as a cancelled dialog
    // would.
    if (!hook) return 0;
    // This records whether a hook target is registered while the platform call runs; the test
    // checks afterwards that it is cleared again.
    targetDuringRun = mDialogHook::GetHookTarget() != nullptr;
    hook(kHookChild, WM_INITDIALOG, 0, 0);
    ScriptedDialogRunner::notify(hook, kHookChild, CDN_FOLDERCHANGE);
    ScriptedDialogRunner::notify(hook, kHookChild, CDN_SELCHANGE);
    ScriptedDialogRunner::notify(hook, kHookChild, CDN_SELCHANGE);
    ScriptedDialogRunner::notify(hook, kHookChild, CDN_TYPECHANGE);
    // OK is pressed up to five times, and the loop stops once the stored message result is 0,
    // meaning the hook let the dialog close.
    for (int press = 0; press < 5; ++press) {
      const std::int32_t refused = ScriptedDialogRunner::notify(hook, kHookChild, CDN_FILEOK);
      okResults.push_back({refused, runner->windows[kHookChild].messageResult});
      if (runner->windows[kHookChild].messageResult == 0) break;
    }
    hook(kHookChild, WM_COMMAND, IDOK, 0);
    hook(kHookChild, WM_DESTROY, 0, 0);
    // The chosen file is written with its NUL into the record's buffer, as the platform would do
    // after closing.
    r.lpstrFile.replace(0, 7, std::string("/a.txt\0", 7));
    r.nFilterIndex = 1;
    return 1;
  }

  std::shared_ptr<ScriptedDialogRunner> runner = std::make_shared<ScriptedDialogRunner>();
  cCommonDialog dialog{runner};
  std::vector<std::string> events;
  std::vector<std::pair<std::int32_t, std::int32_t>> okResults;
  int refusals = 0;
  bool targetDuringRun = false;
};

TEST_F(DialogHooks, OpenDialogRaisesEventsInOrderAndRefusalKeepsItOpen) {
  dialog.setHookDialog(true);
  refusals = 1;
  runner->onOpen = [this](OpenFileNameRecord& r) { return runHookedFileSession(r); };
  dialog.ShowOpen();
  EXPECT_TRUE(targetDuringRun);
  EXPECT_EQ(mDialogHook::GetHookTarget(), nullptr);
  // Selection changes arrive as FileChange, and the IDOK command shows up as "WMCommand 1".
  const std::vector<std::string> expected = {
      "InitDialog 101", "FolderChange", "FileChange", "FileChange", "TypeChange",
      "DialogOK",       "DialogOK",     "WMCommand 1", "DialogClose"};
  EXPECT_EQ(events, expected);
  // The first OK was refused (result 1 returned and stored), the second let through.
  ASSERT_EQ(okResults.size(), 2u);
  EXPECT_EQ(okResults[0], std::make_pair(1, 1));
  EXPECT_EQ(okResults[1], std::make_pair(0, 0));
  EXPECT_EQ(dialog.FileName(), "/a.txt");
}

TEST_F(DialogHooks, UnhookedDialogRaisesNothingAndLeavesTheSlotEmpty) {
  runner->onOpen = [this](OpenFileNameRecord& r) {
    // Without HookDialog, no hook target is registered and the record carries neither the hook
    // flag nor a procedure.
    targetDuringRun = mDialogHook::GetHookTarget() != nullptr;
    EXPECT_EQ(r.Flags & OFN_ENABLEHOOK, 0);
    // Even a stray hook call finds no target and leaves default handling.
    EXPECT_EQ(mDialogHook::FileDialogHookProc(kHookChild, WM_INITDIALOG, 0, 0), 0);
    return runHookedFileSession(r);
  };
  dialog.ShowOpen();
  EXPECT_FALSE(targetDuringRun);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(runner->openCalls.at(0).lpfnHook, nullptr);
}

TEST_F(DialogHooks, ASecondHookedDialogTakesTheSlotAndSilencesTheFirst) {
  dialog.setHookDialog(true);
  // Both dialogs share the runner; the second one's ShowColor, run from inside the first dialog,
  // takes the single hook slot.
  cCommonDialog second(runner);
  second.setHookDialog(true);
  runner->onChooseColor = [](ChooseColorRecord& r) {
    EXPECT_NE(r.lpfnHook, nullptr);
    return 0;
  };
  runner->onOpen = [&](OpenFileNameRecord& r) {
    r.lpfnHook(kHookChild, WM_INITDIALOG, 0, 0);
    second.ShowColor();  // opened from the running dialog
    ScriptedDialogRunner::notify(r.lpfnHook, kHookChild, CDN_SELCHANGE);
    return 0;
  };
  dialog.ShowOpen();
  // Only the initialisation before the second dialog reached the first one; the later
  // CDN_SELCHANGE raises no FileChange.
  EXPECT_EQ(events, std::vector<std::string>{"InitDialog 101"});
}

// Any object offering the sink members receives a worker's notifications.
class RecordingSink : public DialogHookSink {
 public:
  std::vector<std::string> calls;
  // InitDialog returns 7, so the test can see the hook pass a sink's result back.
  std::int32_t InitDialog(std::int32_t) override { calls.push_back("InitDialog"); return 7; }
  std::int32_t FileChange(std::int32_t) override { calls.push_back("FileChange"); return 0; }
  std::int32_t FolderChange(std::int32_t) override { calls.push_back("FolderChange"); return 0; }
  bool ConfirmOK() override { calls.push_back("ConfirmOK"); return true; }
  std::int32_t TypeChange(std::int32_t) override { calls.push_back("TypeChange"); return 0; }
  void WMCommand(std::int32_t, std::int32_t& w, std::int32_t& l) override {
    calls.push_back("WMCommand " + std::to_string(w) + " " + std::to_string(l));
  }
  void DialogClose() override { calls.push_back("DialogClose"); }
};

TEST(DialogHookDispatch, EveryDialogKindReachesItsSinkByTheSameBody) {
  auto runner = std::make_shared<ScriptedDialogRunner>();
  auto worker = std::make_shared<GCommonDialog>(runner);
  RecordingSink sink;
  std::vector<std::int32_t> results;
  runner->onChooseColor = [&](ChooseColorRecord& r) {
    EXPECT_EQ(r.Flags & CC_ENABLEHOOK, CC_ENABLEHOOK);
    results.push_back(r.lpfnHook(5, WM_INITDIALOG, 0, 0));
    // The sink receives wParam 0x10002 whole, as 65538, together with lParam 99.
    results.push_back(r.lpfnHook(5, WM_COMMAND, 0x10002, 99));
    // This notification code is not dispatched, so it calls no sink member and returns 0.
    results.push_back(ScriptedDialogRunner::notify(r.lpfnHook, 5, -601));  // not dispatched
    // ConfirmOK returning true lets OK through: the hook returns 0 and the window's stored message
    // result stays 0.
    results.push_back(ScriptedDialogRunner::notify(r.lpfnHook, 5, CDN_FILEOK));
    results.push_back(r.lpfnHook(5, 0x0F, 0, 0));  // an ordinary message: default handling
    results.push_back(r.lpfnHook(5, WM_DESTROY, 0, 0));
    return 1;
  };
  core::OleColor color = 0;
  bool a = false, f = false, d = false;
  std::int32_t flags = 0;
  EXPECT_TRUE(worker->VBChooseColor(color, a, f, d, -1, flags, true, &sink));
  // Only InitDialog's 7 comes back; every other call here returns 0.
  EXPECT_EQ(results, (std::vector<std::int32_t>{7, 0, 0, 0, 0, 0}));
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"InitDialog", "WMCommand 65538 99",
                                                  "ConfirmOK", "DialogClose"}));
  EXPECT_EQ(runner->windows[5].messageResult, 0);
  // Outside a dialog the worker has no sink and answers nothing.
  EXPECT_EQ(worker->DialogHook(5, WM_INITDIALOG, 0, 0), std::nullopt);
}

// A window object with a fixed handle, or with none, for a dialog to centre on.
class FixedWindow : public WindowObject {
 public:
  explicit FixedWindow(std::optional<std::int32_t> h) : handle(h) {}
  std::optional<std::int32_t> hwnd() const override { return handle; }
  std::optional<std::int32_t> handle;
};

TEST_F(DialogHooks, CentreDialogTargets) {
  constexpr std::int32_t kColorDialog = 200, kOwner = 300;
  struct Case {
    const char* what;
    Rect32 dialogRect;
    std::optional<Rect32> workArea;
    const WindowObject* centreTo;
    Rect32 expected;
  };
  // The target is centred and the dialog is placed at the centre minus half its size: in a 1000 x
  // 800 work area the centre is (500, 400), so the 200 x 100 dialog goes to (400, 350).
  const Rect32 usual{10, 10, 210, 110};
  const FixedWindow owner(kOwner), unknownWindow(999), noHandle(std::nullopt);
  // The owner's centre is (300, 250), which puts the dialog at (200, 200, 400, 300); for the last
  // case (101 - 200) / 2 = -49.5 truncates to -49.
  runner->windows[kOwner] = {{100, 100, 500, 400}, 0, 0};
  const Case cases[] = {
      {"work area", usual, Rect32{0, 0, 1000, 800}, nullptr, {400, 350, 600, 450}},
      {"object without hwnd", usual, Rect32{0, 0, 1000, 800}, &noHandle, {400, 350, 600, 450}},
      {"screen when no work area", usual, std::nullopt, nullptr, {412, 334, 612, 434}},
      {"owner window", usual, Rect32{0, 0, 1000, 800}, &owner, {200, 200, 400, 300}},
      {"unreadable window: no extent, no move", usual, Rect32{0, 0, 1000, 800}, &unknownWindow,
       {10, 10, 210, 110}},
      {"larger than target: truncated toward zero", {0, 0, 200, 200}, Rect32{0, 0, 101, 101}, nullptr,
       {-49, -49, 151, 151}},
  };
  dialog.ShowColor();  // not a file dialog: the hook's window is the dialog
  for (const Case& c : cases) {
    runner->windows[kColorDialog] = {c.dialogRect, 0, 0};
    runner->desktopWorkArea = c.workArea;
    // An object without an hwnd falls back to the work area, and an unknown window leaves the
    // dialog where it is.
    dialog.CentreDialog(kColorDialog, c.centreTo);
    EXPECT_EQ(runner->windows[kColorDialog].rect, c.expected) << c.what;
  }
}

TEST_F(DialogHooks, FileDialogWindowIsTheHookWindowsParent) {
  runner->desktopWorkArea = Rect32{0, 0, 1000, 800};
  dialog.ShowOpen();
  std::int32_t l = 0, t = 0, w = 0, h = 0;
  // For a file dialog the hook gets the child, and the size and centring act on its parent, which
  // is 400 x 300 at (10, 20).
  dialog.GetDialogSize(kHookChild, l, t, w, h);
  EXPECT_EQ(std::vector<std::int32_t>({l, t, w, h}), (std::vector<std::int32_t>{10, 20, 400, 300}));
  dialog.CentreDialog(kHookChild, nullptr);
  // Centred in 1000 x 800: (1000 - 400) / 2 = 300 and (800 - 300) / 2 = 250; the child's own rect
  // is not moved.
  EXPECT_EQ(runner->windows[kFileDialog].rect, (Rect32{300, 250, 700, 550}));
  EXPECT_EQ(runner->windows[kHookChild].rect, (Rect32{10, 20, 410, 40}));
  dialog.SetHelpPosition(1, 2, 3, 4, 5);  // does nothing
  EXPECT_EQ(runner->windows[kFileDialog].rect, (Rect32{300, 250, 700, 550}));
}

}  // namespace
}  // namespace dialogs
