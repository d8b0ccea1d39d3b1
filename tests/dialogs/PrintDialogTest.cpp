// The print and page-setup dialogs' records and the results read from the
// device mode and device names, against a scripted runner.
#include <gtest/gtest.h>

#include "ScriptedDialogRunner.h"
#include "dialogs/DialogFlags.h"
#include "dialogs/GCommonDialog.h"
#include "dialogs/cCommonDialog.h"

namespace dialogs {
namespace {

using testing::ScriptedDialogRunner;

// Records what the dialogs hand to a printer; refuses the orientation.
class RecordingPrinter : public PrinterObject {
 public:
  int copies = -1, orientation = -1, paperSize = -1, printQuality = -1;
  bool setCopies(int v) override { copies = v; return true; }
  // Refuses without storing anything, so orientation stays at -1 and the confirmed-dialog test can
  // check that the other setters still run after this one fails.
  bool setOrientation(int) override { return false; }
  bool setPaperSize(int v) override { paperSize = v; return true; }
  bool setPrintQuality(int v) override { printQuality = v; return true; }
};

// Only copies and collate vary between callers. The fixed orientation 2, paper size 9 and quality
// 600 are the values the page-setup test expects back, and varying the copy count shows which
// source a result came from.
DevModeFields laserMode(std::int16_t copies, std::int16_t collate) {
  DevModeFields mode;
  mode.deviceName = "Laser";
  mode.orientation = 2;
  mode.paperSize = 9;
  mode.copies = copies;
  mode.printQuality = 600;
  mode.collate = collate;
  return mode;
}

// The dialog shares the scripted runner. Tests read the records the dialog passed from printCalls
// and pageSetupCalls, and script the user's answer through onPrint and onPageSetup.
class PrintDialog : public ::testing::Test {
 protected:
  std::shared_ptr<ScriptedDialogRunner> runner = std::make_shared<ScriptedDialogRunner>();
  cCommonDialog dialog{runner};
};

// Compare the rows: PD_ENABLEPRINTHOOK | PD_ENABLESETUPTEMPLATE with no hook gives 0x40108, the
// same as flags 0. A hook alone gives 0x41108. So the hook member, not those member flags, decides
// the hook bits.
TEST_F(PrintDialog, RecordFlagsFromMembers) {
  struct Case {
    std::int32_t flags;
    bool hook;
    std::int32_t recordFlags;
  } cases[] = {
      // Page numbers are disabled unless asked for; PD_RETURNDC and the
      // device-mode copies are always requested.
      {0, false, 0x40108},
      {PD_PAGENUMS, false, 0x40102},
      {PD_NOSELECTION | PD_COLLATE | PD_NOWARNING, false, 0x4019C},
      {PD_HIDEPRINTTOFILE, false, 0x140108},
      {PD_DISABLEPRINTTOFILE | PD_PRINTTOFILE, false, 0xC0128},
      {PD_ENABLEPRINTHOOK | PD_ENABLESETUPTEMPLATE, false, 0x40108},
      {0, true, 0x41108},
      {PD_PRINTSETUP, true, 0x42148},
  };
  // These members are set once; each iteration changes only the flags and the hook, so every
  // record must still carry the same pages, copies and owner.
  dialog.setFromPage(2);
  dialog.setToPage(7);
  dialog.setCopies(3);
  dialog.setHwnd(-1);
  for (const Case& c : cases) {
    dialog.setFlags(c.flags);
    dialog.setHookDialog(c.hook);
    dialog.ShowPrinter();
    const PrintDlgRecord& r = runner->printCalls.back();
    EXPECT_EQ(r.lStructSize, 66u);
    EXPECT_EQ(r.Flags, c.recordFlags) << std::hex << c.flags;
    EXPECT_EQ(r.nFromPage, 2);
    EXPECT_EQ(r.nToPage, 7);
    EXPECT_EQ(r.nMinPage, 1);
    // The page range is fixed at 1 to 0xFFFF whatever the members hold.
    EXPECT_EQ(r.nMaxPage, 0xFFFF);
    EXPECT_EQ(r.nCopies, 3);
    EXPECT_EQ(r.hwndOwner, -1);  // no owner test for the print dialog
    // At most one hook pointer is set: the print hook without PD_PRINTSETUP, the setup hook with
    // it, and neither when the hook is off.
    EXPECT_EQ(r.lpfnPrintHook != nullptr, c.hook && !(c.flags & PD_PRINTSETUP));
    EXPECT_EQ(r.lpfnSetupHook != nullptr, c.hook && (c.flags & PD_PRINTSETUP));
  }
}

// Values past sixteen bits become 0 in the record rather than wrapping; for example, 70000 would
// otherwise wrap to 4464.
TEST_F(PrintDialog, PagesOutOfSixteenBitRangeAreNotWrapped) {
  dialog.setFromPage(70000);
  dialog.setToPage(-70000);
  dialog.setCopies(100000);
  dialog.ShowPrinter();
  EXPECT_EQ(runner->printCalls.back().nFromPage, 0);
  EXPECT_EQ(runner->printCalls.back().nToPage, 0);
  EXPECT_EQ(runner->printCalls.back().nCopies, 0);
}

TEST_F(PrintDialog, ConfirmedDialogReadsDeviceModeNamesAndUpdatesThePrinter) {
  auto printer = std::make_shared<RecordingPrinter>();
  dialog.setObject(printer);
  // Acts as the user confirming: the answer returns 1 and sets PD_PAGENUMS, a device mode and
  // device names.
  runner->onPrint = [](PrintDlgRecord& r) {
    r.hDC = 0x4D;
    r.nFromPage = 3;
    r.nToPage = 4;
    r.nCopies = 1;
    r.Flags |= PD_PAGENUMS;
    // The device mode says 4 copies while the record says 1. Without PD_COLLATE in the answer,
    // Copies() must report the device mode's 4.
    r.hDevMode = laserMode(4, 1).toDevMode();
    // Argument order is driver, device, port, as the PrinterDriver, PrinterName and
    // PrinterOutputPort checks below show.
    r.hDevNames = DevNames{"cups", "Laser", "ipp://laser", false}.toBlock();
    return 1;
  };
  dialog.ShowPrinter();
  EXPECT_EQ(dialog.Copies(), 4);  // from the device mode, as asked for
  EXPECT_EQ(dialog.FromPage(), 3);
  EXPECT_EQ(dialog.ToPage(), 4);
  EXPECT_EQ(dialog.printerDC(), 0x4D);
  EXPECT_EQ(dialog.PrinterName(), "Laser");
  EXPECT_EQ(dialog.PrinterDriver(), "cups");
  EXPECT_EQ(dialog.PrinterOutputPort(), "ipp://laser");
  EXPECT_EQ(dialog.worker().devModeCopy().size(), 122u);
  // The printer receives copies, paper size and quality from the device mode.
  EXPECT_EQ(printer->copies, 4);
  EXPECT_EQ(printer->paperSize, 9);  // the refused orientation did not stop the rest
  EXPECT_EQ(printer->printQuality, 600);

  // With PD_COLLATE in the answer the record's copy count holds.
  runner->onPrint = [](PrintDlgRecord& r) {
    // Here the device mode says 1 copy and the record says 6 with PD_COLLATE, so Copies() is
    // expected to be 6. No device names are set in this answer.
    r.nCopies = 6;
    r.Flags |= PD_COLLATE;
    r.hDevMode = laserMode(1, 0).toDevMode();
    return 1;
  };
  dialog.ShowPrinter();
  EXPECT_EQ(dialog.Copies(), 6);
}

TEST_F(PrintDialog, CancelKeepsMembersAndRecordsTheReason) {
  dialog.setCopies(2);
  dialog.setFromPage(1);
  // No answer is scripted, only the error the runner reports. The test expects the members
  // unchanged, the code readable through the worker, and an empty printer name.
  runner->extendedError = PDERR_NODEFAULTPRN;
  dialog.ShowPrinter();
  EXPECT_EQ(dialog.Copies(), 2);
  EXPECT_EQ(dialog.FromPage(), 1);
  EXPECT_EQ(dialog.worker().ExtendedError(), static_cast<std::int32_t>(PDERR_NODEFAULTPRN));
  EXPECT_EQ(dialog.PrinterName(), "");
}

TEST_F(PrintDialog, PageSetupScalesMarginsByUnits) {
  GCommonDialog& worker = dialog.worker();
  bool noMargins = true, noOrientation = false, noPaper = true, noPrinter = false;
  float left = 1.0f, minLeft = 0.25f, right = 0.75f, minRight = 0.25f, top = 0.5f, minTop = 0,
        bottom = 1.25f, minBottom = 0;
  std::int32_t paper = 0, orientation = 0, quality = 0, units = 0, flags = 0x7FFF;
  runner->onPageSetup = [](PageSetupDlgRecord& r) {
    r.rtMargin.left = 1500;
    r.hDevMode = laserMode(2, 0).toDevMode();
    return 1;
  };
  auto printer = std::make_shared<RecordingPrinter>();
  // The first call uses inches with a hook and a printer. Passing 0x7FFF as flags shows that only
  // the listed bits reach the record.
  ASSERT_TRUE(worker.VBPageSetupDlg2(-1, noMargins, noOrientation, noPaper, noPrinter, left,
                                     minLeft, right, minRight, top, minTop, bottom, minBottom,
                                     paper, orientation, quality, units, printer.get(), flags,
                                     true, nullptr));
  const PageSetupDlgRecord& r = runner->pageSetupCalls.at(0);
  EXPECT_EQ(r.lStructSize, 84u);
  EXPECT_EQ(r.hwndOwner, -1);
  // Exact equality: the record holds the disable bits for noMargins and noPaper, thousandths of
  // inches for units 0, and the hook bit, and none of the other bits in 0x7FFF.
  EXPECT_EQ(r.Flags, PSD_DISABLEMARGINS | PSD_DISABLEPAPER | PSD_INTHOUSANDTHSOFINCHES |
                         PSD_ENABLEPAGESETUPHOOK);
  // Inches times 1000: left 1.0 becomes 1000, top 0.5 becomes 500, right 0.75 becomes 750, bottom
  // 1.25 becomes 1250; each 0.25 minimum becomes 250.
  EXPECT_EQ(r.rtMargin, (Rect32{1000, 500, 750, 1250}));
  EXPECT_EQ(r.rtMinMargin, (Rect32{250, 0, 250, 0}));
  // The answer's left of 1500 comes back as 1.5, while bottom keeps its sent value because the
  // answer leaves it unchanged.
  EXPECT_FLOAT_EQ(left, 1.5f);
  EXPECT_FLOAT_EQ(bottom, 1.25f);
  EXPECT_EQ(paper, 9);
  EXPECT_EQ(orientation, 2);
  EXPECT_EQ(quality, 600);
  EXPECT_EQ(printer->copies, 2);

  // Millimetres in hundredths; the whole-number form rounds halves to even.
  std::int32_t l = 25, ml = 0, rt = 10, mr = 0, t = 0, mt = 0, b = 0, mb = 0;
  units = 1;
  runner->onPageSetup = [](PageSetupDlgRecord& rec) {
    rec.rtMargin.left = 2250;  // 22.5 mm
    rec.rtMargin.right = 1150;  // 11.5 mm
    return 1;
  };
  // The whole-number form with units 1: l of 25 mm is sent as 2500.
  ASSERT_TRUE(worker.VBPageSetupDlg(0, noMargins, noOrientation, noPaper, noPrinter, l, ml, rt,
                                    mr, t, mt, b, mb, paper, orientation, quality, units, nullptr,
                                    flags, false, nullptr));
  EXPECT_EQ(runner->pageSetupCalls.back().rtMargin.left, 2500);
  EXPECT_EQ(runner->pageSetupCalls.back().Flags & PSD_INHUNDREDTHSOFMILLIMETERS,
            PSD_INHUNDREDTHSOFMILLIMETERS);
  // 22.5 rounds down to the even 22, and 11.5 rounds up to the even 12.
  EXPECT_EQ(l, 22);
  EXPECT_EQ(rt, 12);
}

// The page-setup record carries the owner it is given, 0 for none and -1
// as it is (this dialog has no test for -1, unlike the others).
TEST_F(PrintDialog, PageSetupRecordCarriesTheOwner) {
  GCommonDialog& worker = dialog.worker();
  bool noMargins = false, noOrientation = false, noPaper = false, noPrinter = false;
  float margins[8] = {};
  std::int32_t paper = 0, orientation = 0, quality = 0, units = 0, flags = 0;
  // Every call is cancelled, but the runner still records what was passed, so each owner can be
  // checked.
  runner->onPageSetup = [](PageSetupDlgRecord&) { return 0; };
  for (std::int32_t owner : {0x2A0, 0, -1}) {
    worker.VBPageSetupDlg2(owner, noMargins, noOrientation, noPaper, noPrinter, margins[0], margins[1], margins[2],
                           margins[3], margins[4], margins[5], margins[6], margins[7], paper, orientation, quality,
                           units, nullptr, flags, false, nullptr);
    // Each owner, including 0 and -1, reaches hwndOwner unchanged.
    EXPECT_EQ(runner->pageSetupCalls.back().hwndOwner, owner);
  }
}

}  // namespace
}  // namespace dialogs
