// The open and save dialogs' records, filters, results and cancel rules, the
// multi-selection split and the template rules, against a scripted runner.
#include <gtest/gtest.h>

#include "ScriptedDialogRunner.h"
#include "dialogs/DialogFlags.h"
#include "dialogs/FileNames.h"
#include "dialogs/GCommonDialog.h"
#include "dialogs/cCommonDialog.h"

namespace dialogs {
namespace {

using testing::ScriptedDialogRunner;
using namespace std::string_literals;

// The dialog's answer: a chosen file written into the record's buffers.
std::function<std::int32_t(OpenFileNameRecord&)> choose(std::string file, std::string title,
                                                        std::int32_t filterIndex) {
  // File and title are written with a trailing NUL over the start of the record's buffers, so the
  // buffer lengths stay as allocated; returning 1 confirms the dialog.
  return [=](OpenFileNameRecord& r) {
    r.lpstrFile.replace(0, file.size() + 1, file + '\0');
    r.lpstrFileTitle.replace(0, title.size() + 1, title + '\0');
    r.nFilterIndex = filterIndex;
    return 1;
  };
}

class FileDialog : public ::testing::Test {
 protected:
  std::shared_ptr<ScriptedDialogRunner> runner = std::make_shared<ScriptedDialogRunner>();
  cCommonDialog dialog{runner};
};

TEST(FileNames, FilterConversionAndPickedPair) {
  // Each "|" becomes a NUL and one more NUL is added, so the list ends in two NULs; an empty
  // filter gives just the two.
  EXPECT_EQ(convertFilter("Text (*.txt)|*.txt|All|*.*"), "Text (*.txt)\0*.txt\0All\0*.*\0\0"s);
  EXPECT_EQ(convertFilter("Drive C:|C:*.*"), "Drive C\0\0C\0*.*\0\0"s);  // ":" splits too
  EXPECT_EQ(convertFilter(""), "\0\0"s);

  const std::string list = "Text\0*.txt\0All\0*.*\0\0"s;
  struct Case {
    std::int32_t n;
    std::string entry;
  } cases[] = {{1, "Text\0*.txt"s}, {2, "All\0*.*"s}, {3, ""}, {0, ""}, {-1, ""}, {9, ""}};
  // PickFilterPair returns the 1-based description and pattern pair, joined by the NUL between
  // them; an index below 1 or past the list gives empty text.
  for (const Case& c : cases) EXPECT_EQ(PickFilterPair(list, c.n), c.entry) << c.n;
  EXPECT_EQ(PickFilterPair("", 1), "");
  // Text without any NUL has no complete pair.
  EXPECT_EQ(PickFilterPair("no separator", 1), "");
  EXPECT_EQ(PickFilterPair("Desc\0pattern"s, 1), "Desc\0pattern"s);  // unterminated last entry
}

TEST(FileNames, ParseMultiFileNameShapes) {
  struct Case {
    std::string fileName;
    std::string dir;
    std::vector<std::string> files;
  } cases[] = {
      {"C:\\Docs\0one.txt\0two.txt\0\0"s, "C:\\Docs", {"one.txt", "two.txt"}},
      {"/home/u/docs\0a.png\0b.png\0c.png\0\0"s, "/home/u/docs", {"a.png", "b.png", "c.png"}},
      {"C:\\Docs\\one.txt", "C:\\Docs", {"one.txt"}},
      {"/home/u/one.txt", "/home/u", {"one.txt"}},
      {"one.txt", "", {"one.txt"}},
      {"\\one.txt", "", {"\\one.txt"}},  // a separator in the first place is no folder
      {"/home/u/one.txt\0\0"s, "", {"/home/u/one.txt"}},  // one file picked in multi mode
  };
  // A NUL after the folder marks the multi-select form, with the folder first and then the names
  // up to the double NUL; without one, the path splits at its last "\" or "/".
  for (const Case& c : cases) {
    std::string dir;
    std::vector<std::string> files;
    std::int32_t count = 0;
    parseMultiFileName(c.fileName, dir, files, count);
    EXPECT_EQ(dir, c.dir) << c.fileName;
    EXPECT_EQ(files, c.files) << c.fileName;
    EXPECT_EQ(count, static_cast<std::int32_t>(c.files.size())) << c.fileName;
  }
}

TEST_F(FileDialog, OpenRecordFromMembers) {
  struct Case {
    std::int32_t flags;
    bool hook;
    std::int32_t recordFlags;
    std::int32_t bufferSize;
  } cases[] = {
      {0, false, 0, 260},
      {OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, false, 0x1004, 260},
      {OFN_READONLY | OFN_OVERWRITEPROMPT | OFN_ENABLEHOOK, false, 0x1, 260},
      {OFN_ALLOWMULTISELECT, false, 0x80200, 8192},
      {0, true, 0x80020, 260},
      {OFN_ENABLETEMPLATE, false, 0, 260},  // no library loaded: template dropped
  };
  dialog.setFilter("Text|*.txt|All|*.*");
  dialog.setInitDir("/tmp");
  dialog.setDialogTitle("Pick");
  dialog.setDefaultExt("txt");
  dialog.setFileName("start.txt");
  dialog.setHwnd(42);
  // FILEMUSTEXIST and HIDEREADONLY reach the record as 0x1004, and READONLY reaches it as 0x1
  // while OVERWRITEPROMPT and ENABLEHOOK from flags do not. ALLOWMULTISELECT gives 0x80200 and
  // grows both buffers from 260 to 8192, and HookDialog gives 0x80020.
  for (const Case& c : cases) {
    dialog.setFlags(c.flags);
    dialog.setHookDialog(c.hook);
    // These are set again each round because every ShowOpen here is cancelled, and cancelling
    // clears them.
    dialog.setFilterIndex(0);
    dialog.setFilter("Text|*.txt|All|*.*");
    dialog.setFileName("start.txt");
    dialog.ShowOpen();
    const OpenFileNameRecord& r = runner->openCalls.back();
    EXPECT_EQ(r.lStructSize, 76u);
    EXPECT_EQ(r.Flags, c.recordFlags) << c.flags;
    EXPECT_EQ(r.nMaxFile, c.bufferSize);
    EXPECT_EQ(r.lpstrFile.size(), static_cast<std::size_t>(c.bufferSize));
    EXPECT_EQ(r.lpstrFile.substr(0, 10), "start.txt\0"s);
    EXPECT_EQ(r.nMaxFileTitle, c.bufferSize);
    EXPECT_EQ(r.lpstrFilter, "Text\0*.txt\0All\0*.*\0\0"s);
    EXPECT_EQ(r.nFilterIndex, 1);  // 0 is corrected before an open dialog
    EXPECT_EQ(r.lpstrInitialDir, "/tmp");
    EXPECT_EQ(r.lpstrTitle, "Pick");
    EXPECT_EQ(r.lpstrDefExt, "txt");
    EXPECT_EQ(r.hwndOwner, 42);
    EXPECT_EQ(r.lpfnHook != nullptr, c.hook);
    EXPECT_EQ(r.hInstance, 0);
  }
}

TEST_F(FileDialog, OpenConfirmedReadsTheChosenFileAndFilterEntry) {
  dialog.setFilter("Text|*.txt|Images|*.png;*.gif");
  dialog.setFlags(OFN_READONLY);
  // The confirmed index 2 picks the "Images" pair, which replaces the Filter member, while the
  // flags keep their value.
  runner->onOpen = choose("/tmp/x/pic.png", "pic.png", 2);
  dialog.ShowOpen();
  EXPECT_EQ(dialog.FileName(), "/tmp/x/pic.png");
  EXPECT_EQ(dialog.FileTitle(), "pic.png");
  EXPECT_EQ(dialog.FilterIndex(), 2);
  EXPECT_EQ(dialog.Filter(), "Images\0*.png;*.gif"s);
  EXPECT_EQ(dialog.flags(), OFN_READONLY);
  EXPECT_EQ(dialog.worker().APIReturn(), 1);
}

TEST_F(FileDialog, MultiSelectionKeepsTheWholeListAndTitle) {
  dialog.setFlags(OFN_ALLOWMULTISELECT);
  dialog.setFileTitle("kept");
  runner->onOpen = [](OpenFileNameRecord& r) {
    // A multi-select answer: the folder, then the names, ending in two NULs.
    const std::string list = "/tmp/d\0a.txt\0b.txt\0\0"s;
    r.lpstrFile.replace(0, list.size(), list);
    r.nFilterIndex = 1;
    return 1;
  };
  dialog.ShowOpen();
  // FileName keeps the whole NUL-separated list, and FileTitle is not overwritten.
  EXPECT_EQ(dialog.FileName(), "/tmp/d\0a.txt\0b.txt\0\0"s);
  EXPECT_EQ(dialog.FileTitle(), "kept");
  std::string dir;
  std::vector<std::string> files;
  std::int32_t count = 0;
  dialog.ParseMultiFileName(dir, files, count);
  EXPECT_EQ(dir, "/tmp/d");
  EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(count, 2);
}

TEST_F(FileDialog, CancelClearsTheFileMembers) {
  // With no script the runner cancels: open leaves FilterIndex -1 and save leaves 0, every other
  // file member is emptied, and nothing is thrown despite CancelError.
  for (const bool save : {false, true}) {
    dialog.setFilter("Text|*.txt");
    dialog.setFilterIndex(1);
    dialog.setFileName("a.txt");
    dialog.setFileTitle("a.txt");
    dialog.setFlags(OFN_HIDEREADONLY);
    dialog.setCancelError(true);
    EXPECT_NO_THROW(save ? dialog.ShowSave() : dialog.ShowOpen());
    EXPECT_EQ(dialog.FilterIndex(), save ? 0 : -1);
    EXPECT_EQ(dialog.Filter(), "");
    EXPECT_EQ(dialog.FileName(), "");
    EXPECT_EQ(dialog.FileTitle(), "");
    EXPECT_EQ(dialog.flags(), 0);
  }
}

TEST_F(FileDialog, SaveRecordAndResult) {
  dialog.setFlags(OFN_OVERWRITEPROMPT | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST);
  dialog.setFilterIndex(0);
  dialog.setFilter("Text|*.txt");
  runner->onSave = choose("/tmp/out.txt", "out.txt", 1);
  dialog.ShowSave();
  const OpenFileNameRecord& r = runner->saveCalls.at(0);
  // For a save dialog ALLOWMULTISELECT and FILEMUSTEXIST are dropped and HIDEREADONLY is added.
  EXPECT_EQ(r.Flags, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY);
  EXPECT_EQ(r.nMaxFile, 260);
  EXPECT_EQ(r.nFilterIndex, 0);  // not corrected for a save dialog
  EXPECT_EQ(dialog.FileName(), "/tmp/out.txt");
  EXPECT_EQ(dialog.Filter(), "Text\0*.txt"s);
}

TEST_F(FileDialog, TemplateTravelsOnlyWithALoadedLibrary) {
  // A library that cannot be loaded leaves hInstance 0, so OFN_ENABLETEMPLATE is stripped from
  // both the record and the member.
  dialog.cdLoadLibrary("libvelmora-no-such-library.so");
  EXPECT_EQ(dialog.hInstance(), 0);
  dialog.setFlags(OFN_ENABLETEMPLATE);
  dialog.setTemplateName(7);
  dialog.ShowOpen();
  EXPECT_EQ(runner->openCalls.back().Flags & OFN_ENABLETEMPLATE, 0);
  EXPECT_EQ(dialog.flags(), 0);  // removed from the member as well

  // With an instance set directly, the template flag, the instance and the template name all go
  // through.
  dialog.setHInstance(5);
  dialog.setFlags(OFN_ENABLETEMPLATE);
  dialog.ShowSave();
  const OpenFileNameRecord& r = runner->saveCalls.back();
  EXPECT_EQ(r.Flags & OFN_ENABLETEMPLATE, OFN_ENABLETEMPLATE);
  EXPECT_EQ(r.hInstance, 5);
  EXPECT_EQ(r.lpTemplateName, 7);

  // The plain worker call never sends a template.
  std::string name, title, filter, dir, dlgTitle, ext;
  std::int32_t index = 1, flags = OFN_ENABLETEMPLATE;
  bool mustExist = false, multi = false, readOnly = false, hideReadOnly = false;
  dialog.worker().VBGetOpenFileName(name, title, mustExist, multi, readOnly, hideReadOnly, filter,
                                    index, dir, dlgTitle, ext, -1, flags, false, nullptr);
  EXPECT_EQ(runner->openCalls.back().Flags & OFN_ENABLETEMPLATE, 0);
  EXPECT_EQ(runner->openCalls.back().hInstance, 0);
}

TEST_F(FileDialog, FileTitleAndHelp) {
  // The title is the text after the last "/" or "\"; a trailing separator gives empty text.
  EXPECT_EQ(dialog.worker().VBGetFileTitle("/tmp/x/report.txt"), "report.txt");
  EXPECT_EQ(dialog.worker().VBGetFileTitle("C:\\x\\report.txt"), "report.txt");
  EXPECT_EQ(dialog.worker().VBGetFileTitle("/tmp/x/"), "");
  EXPECT_EQ(dialog.worker().VBGetFileTitle("/" + std::string(300, 'a')), "");  // too long

  dialog.setHwnd(9);
  dialog.setHelpFile("/usr/share/doc/velmora/help.html");
  dialog.setHelpCommand(3);
  dialog.setHelpContext("ignored");
  // ShowHelp passes the owner, the file and the command; the HelpContext text is not sent, and
  // data is 0.
  dialog.ShowHelp();
  ASSERT_EQ(runner->helpCalls.size(), 1u);
  EXPECT_EQ(runner->helpCalls[0].owner, 9);
  EXPECT_EQ(runner->helpCalls[0].file, "/usr/share/doc/velmora/help.html");
  EXPECT_EQ(runner->helpCalls[0].command, 3);
  EXPECT_EQ(runner->helpCalls[0].data, 0);
}

}  // namespace
}  // namespace dialogs
