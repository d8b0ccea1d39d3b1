// The colour and font dialogs' records, flags and results, against a
// scripted runner.
#include <gtest/gtest.h>

#include "ScriptedDialogRunner.h"
#include "dialogs/DialogFlags.h"
#include "dialogs/GCommonDialog.h"
#include "dialogs/cCommonDialog.h"

namespace dialogs {
namespace {

using testing::ScriptedDialogRunner;

// Each test gets a fresh scripted runner, which records every record it is handed and answers
// through its onChooseColor and onChooseFont scripts; the dialog under test shares that runner.
class ColorFontDialog : public ::testing::Test {
 protected:
  std::shared_ptr<ScriptedDialogRunner> runner = std::make_shared<ScriptedDialogRunner>();
  cCommonDialog dialog{runner};
};

TEST_F(ColorFontDialog, SystemColourStartsOnItsRgbAndComesBackPlain) {
  // A system colour is translated to its RGB before the dialog sees it, and confirming puts that
  // plain RGB back into the member.
  dialog.setColor(core::kButtonFace);
  runner->onChooseColor = [](ChooseColorRecord&) { return 1; };  // confirmed as shown
  dialog.ShowColor();
  ASSERT_EQ(runner->colorCalls.size(), 1u);
  const ChooseColorRecord& given = runner->colorCalls[0].record;
  EXPECT_EQ(given.lStructSize, 36u);
  EXPECT_EQ(given.rgbResult, core::translateColor(core::kButtonFace));
  // CC_RGBINIT makes the dialog start on the colour in rgbResult.
  EXPECT_EQ(given.Flags, CC_RGBINIT | CC_SOLIDCOLOR);
  EXPECT_EQ(given.lpfnHook, nullptr);
  EXPECT_EQ(dialog.Color(), core::translateColor(core::kButtonFace));
  EXPECT_FALSE(core::isSystemColor(dialog.Color()));
}

TEST_F(ColorFontDialog, CancelKeepsColourAndRaisesNothingWhateverCancelError) {
  // With no script, the runner answers as a cancelled dialog; even with CancelError set, ShowColor
  // throws nothing and the member colour is kept.
  dialog.setCancelError(true);
  dialog.setColor(0x123456);
  runner->extendedError = 0;
  EXPECT_NO_THROW(dialog.ShowColor());
  EXPECT_EQ(dialog.Color(), 0x123456u);
  EXPECT_EQ(dialog.worker().APIReturn(), 0);
  EXPECT_EQ(dialog.worker().ExtendedError(), 0);

  // A nonzero extended error from the runner is copied into the worker, while the colour still
  // stays unchanged.
  runner->extendedError = CDERR_DIALOGFAILURE;
  dialog.ShowColor();
  EXPECT_EQ(dialog.worker().ExtendedError(), static_cast<std::int32_t>(CDERR_DIALOGFAILURE));
  EXPECT_EQ(dialog.Color(), 0x123456u);
}

TEST_F(ColorFontDialog, UntranslatableColourStartsTheDialogOnMinusOne) {
  // The value carries the system-colour high bit but cannot be translated, so the record starts on
  // 0xFFFFFFFF and the member keeps its own value.
  dialog.setColor(0x800000FF);
  dialog.ShowColor();
  EXPECT_EQ(runner->colorCalls.at(0).record.rgbResult, 0xFFFFFFFFu);
  EXPECT_EQ(dialog.Color(), 0x800000FFu);
}

TEST_F(ColorFontDialog, ColourFlagsFollowTheMembersOnly) {
  struct Case {
    std::int32_t flags;
    std::int32_t recordFlags;
  } cases[] = {
      {0, 0x81},
      {CC_ANYCOLOR, 0x101},
      {CC_FULLOPEN, 0x83},
      {CC_PREVENTFULLOPEN, 0x85},
      {CC_ENABLEHOOK | CC_ENABLETEMPLATE | 0x8, 0x81},  // caller's other bits never enter
  };
  // The record gets a fixed base (0x81, or 0x101 with CC_ANYCOLOR) plus only FULLOPEN and
  // PREVENTFULLOPEN; the flags member itself is left exactly as set.
  for (const Case& c : cases) {
    dialog.setFlags(c.flags);
    dialog.ShowColor();
    EXPECT_EQ(runner->colorCalls.back().record.Flags, c.recordFlags) << c.flags;
    EXPECT_EQ(dialog.flags(), c.flags);
  }
}

TEST_F(ColorFontDialog, CustomColoursStartAsSystemColoursAndPersistBetweenDialogs) {
  // Indices outside 0 to 15 read as 0xFFFFFFFF and writes to them are ignored; the sixteen slots
  // start as the translated system colours 0x80000000 to 0x8000000F.
  EXPECT_EQ(dialog.CustomColor(16), 0xFFFFFFFFu);
  EXPECT_EQ(dialog.CustomColor(-1), 0xFFFFFFFFu);
  EXPECT_EQ(dialog.CustomColor(0), core::translateColor(0x80000000));
  EXPECT_EQ(dialog.CustomColor(15), core::translateColor(0x8000000F));
  dialog.setCustomColor(16, 0x111111);  // ignored
  dialog.setCustomColor(3, 0x0000FF);

  // The script edits the custom colours through the record's pointer, and the dialog keeps that
  // edit for its next ShowColor.
  runner->onChooseColor = [](ChooseColorRecord& r) {
    (*r.lpCustColors)[5] = 0x00FF00;  // the user defines a colour
    r.rgbResult = 0x00FF00;
    return 1;
  };
  dialog.ShowColor();
  // colorCalls stores a copy of the custom colours as the dialog received them, so slot 3 shows
  // the earlier setCustomColor.
  EXPECT_EQ(runner->colorCalls[0].customColors[3], 0x0000FFu);
  EXPECT_EQ(dialog.Color(), 0x00FF00u);
  EXPECT_EQ(dialog.CustomColor(5), 0x00FF00u);
  dialog.ShowColor();
  EXPECT_EQ(runner->colorCalls[1].customColors[5], 0x00FF00u);
}

TEST_F(ColorFontDialog, WorkerColourFailureGivesMinusOneButKeepsExtendedErrorAfterSuccess) {
  GCommonDialog& worker = dialog.worker();
  core::OleColor color = 0x10;
  bool any = false, full = false, noFull = false;
  std::int32_t flags = 0;
  // The worker is called directly here: on failure it sets the colour to 0xFFFFFFFF and stores the
  // runner's extended error.
  runner->extendedError = 0x5;
  EXPECT_FALSE(worker.VBChooseColor(color, any, full, noFull, -1, flags, false, nullptr));
  EXPECT_EQ(color, 0xFFFFFFFFu);
  EXPECT_EQ(worker.ExtendedError(), 5);
  runner->onChooseColor = [](ChooseColorRecord&) { return 1; };
  color = 0x10;
  // An owner of -1 goes into the record as 0, and any other owner value is passed through, as 77
  // is here.
  EXPECT_TRUE(worker.VBChooseColor(color, any, full, noFull, 77, flags, false, nullptr));
  EXPECT_EQ(worker.ExtendedError(), 5);  // a success does not reset it
  EXPECT_EQ(runner->colorCalls.back().record.hwndOwner, 77);
  EXPECT_EQ(runner->colorCalls.front().record.hwndOwner, 0);  // -1: no owner
}

class FontDialog : public ColorFontDialog {
 protected:
  // Every font test starts from bold 9.75-point Verdana.
  void SetUp() override {
    auto font = dialog.Font();
    font->setName("Verdana");
    font->setSize(9.75);
    font->setBold(true);
  }
};

TEST_F(FontDialog, DefaultsRunWithFlags41AndTheFontAtNinetySixDpi) {
  const StdFont before = *dialog.Font();
  dialog.setCancelError(true);
  EXPECT_NO_THROW(dialog.ShowFont());
  ASSERT_EQ(runner->fontCalls.size(), 1u);
  const auto& call = runner->fontCalls[0];
  EXPECT_EQ(call.record.lStructSize, 60u);
  EXPECT_EQ(call.record.Flags, 0x41);
  // iPointSize is in tenths of a point: 97.5 rounds half to even to 98. The height is -(9.75 * 96
  // / 72) = -13 at 96 dpi.
  EXPECT_EQ(call.record.iPointSize, 98);
  EXPECT_EQ(call.record.hDC, 0);
  EXPECT_EQ(call.logFont.lfHeight, -13);
  EXPECT_EQ(call.logFont.lfWeight, 700);
  EXPECT_EQ(call.logFont.faceName(), "Verdana");
  EXPECT_EQ(*dialog.Font(), before);  // cancelled: untouched
  EXPECT_EQ(dialog.flags(), 0x41);    // flags are adjusted before the dialog runs
}

TEST_F(FontDialog, FlagArithmetic) {
  struct Case {
    std::int32_t flags;
    core::OleColor color;
    std::int32_t min, max;
    std::int32_t recordFlags;
    std::int32_t hDC;
  } cases[] = {
      {0, 0, 0, 0, 0x41, 0},
      {0, 0xFF, 0, 0, 0x141, 0},
      {0, 0, 8, 0, 0x2041, 0},
      {0, 0, 0, 72, 0x2041, 0},
      {CF_ENABLEHOOK | CF_ENABLETEMPLATE | 0x200, 0, 0, 0, 0x41, 0},  // hook, template, apply cleared
      {CF_PRINTERFONTS, 0, 0, 0, 0x42, 0x5150},
      {CF_PRINTERFONTS | CF_SCREENFONTS, 0, 0, 0, 0x43, 0x5150},
  };
  // defaultPrinter is the context the runner hands out when printer fonts are asked for without a
  // context of the caller's.
  runner->defaultPrinter = 0x5150;
  // The record flags start at 0x41 and gain 0x100 for a nonzero colour and 0x2000 when Min or Max
  // is nonzero; caller hook, template and apply bits are cleared, and with CF_PRINTERFONTS the
  // printer context goes into hDC.
  for (const Case& c : cases) {
    dialog.setFlags(c.flags);
    dialog.setFontColor(c.color);
    dialog.setMin(c.min);
    dialog.setMax(c.max);
    dialog.ShowFont();
    const auto& r = runner->fontCalls.back().record;
    EXPECT_EQ(r.Flags, c.recordFlags) << c.flags;
    EXPECT_EQ(r.hDC, c.hDC) << c.flags;
    EXPECT_EQ(r.rgbColors, c.color);
    EXPECT_EQ(r.nSizeMin, c.min);
    EXPECT_EQ(r.nSizeMax, c.max);
  }
  dialog.setFlags(0);
  // HookDialog, not the flags member, is what adds CF_ENABLEHOOK and a hook procedure.
  dialog.setHookDialog(true);
  dialog.ShowFont();
  EXPECT_EQ(runner->fontCalls.back().record.Flags, 0x41 | CF_ENABLEHOOK);
  EXPECT_NE(runner->fontCalls.back().record.lpfnHook, nullptr);
}

TEST_F(FontDialog, SuppliedPrinterContextAddsPrinterFonts) {
  std::int32_t dc = 0x77;
  core::OleColor color = 0;
  std::int32_t min = 0, max = 0, flags = 0;
  // When the worker is given a printer context, it passes it unchanged into hDC, and the record
  // then carries only CF_PRINTERFONTS and CF_INITTOLOGFONTSTRUCT.
  dialog.worker().VBChooseFont(*dialog.Font(), dc, -1, color, min, max, flags, false, nullptr);
  EXPECT_EQ(runner->fontCalls.back().record.hDC, 0x77);
  EXPECT_EQ(runner->fontCalls.back().record.Flags, CF_PRINTERFONTS | CF_INITTOLOGFONTSTRUCT);
}

TEST_F(FontDialog, ConfirmationWritesTheChosenFontBack) {
  // The script plays a user choosing a font, and everything it writes to the LOGFONT and the
  // record is read back into the font and the members.
  runner->onChooseFont = [](ChooseFontRecord& r) {
    r.lpLogFont->setFaceName("DejaVu Sans");
    r.lpLogFont->lfWeight = 400;
    r.lpLogFont->lfItalic = 1;
    r.lpLogFont->lfUnderline = 1;
    r.lpLogFont->lfStrikeOut = 0;
    r.iPointSize = 125;
    r.nFontType = REGULAR_FONTTYPE;
    r.rgbColors = 0x0000FF;
    r.Flags |= CF_EFFECTS;
    return 1;
  };
  dialog.setFontColor(0x010101);
  dialog.ShowFont();
  EXPECT_EQ(dialog.FontName(), "DejaVu Sans");
  EXPECT_FALSE(dialog.FontBold());
  EXPECT_TRUE(dialog.FontItalic());
  EXPECT_TRUE(dialog.FontUnderline());
  EXPECT_FALSE(dialog.FontStrikethru());
  EXPECT_DOUBLE_EQ(dialog.Font()->Size(), 12.5);
  EXPECT_EQ(dialog.FontSize(), 12);  // whole points, halves to even
  EXPECT_EQ(dialog.FontColor(), 0x0000FFu);
  // CF_EFFECTS, which the script set, returns in the flags, turning 0x41 into 0x141.
  EXPECT_EQ(dialog.flags(), 0x141);
}

TEST(CommonDialogFont, PropertiesCreateTheFontAndSizeReadsWholePoints) {
  auto runner = std::make_shared<ScriptedDialogRunner>();
  cCommonDialog dialog(runner);
  // Reading a font property creates a default font with an empty name and size 0.
  EXPECT_EQ(dialog.FontName(), "");
  EXPECT_EQ(dialog.FontSize(), 0);
  dialog.Font()->setSize(9.75);
  // FontSize rounds to whole points half to even: 9.75 gives 10 and 10.5 gives 10.
  EXPECT_EQ(dialog.FontSize(), 10);
  dialog.Font()->setSize(10.5);
  EXPECT_EQ(dialog.FontSize(), 10);
  dialog.setFontBold(true);
  EXPECT_EQ(dialog.Font()->Weight(), 700);
  auto shared = std::make_shared<StdFont>();
  // setFont shares the given object, so later property writes reach it.
  dialog.setFont(shared);
  dialog.setFontItalic(true);
  EXPECT_TRUE(shared->Italic());
}

}  // namespace
}  // namespace dialogs
