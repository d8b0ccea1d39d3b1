// The records' images: their sizes and the offsets of the fields callers and
// the platform rely on.
#include <gtest/gtest.h>

#include <cstring>

#include "dialogs/DialogRecords.h"

namespace dialogs {
namespace {

// Reads four bytes starting at at as a little-endian value; the array is indexed unchecked, so at
// + 3 must be below N.
template <std::size_t N>
std::uint32_t u32At(const std::array<std::uint8_t, N>& image, std::size_t at) {
  // Each byte widens to int before shifting; the top byte is cast first so that a byte of 0x80 or
  // more shifted by 24 stays unsigned. Example: F3 FF FF FF reads as 0xFFFFFFF3, the image of -13
  // checked below.
  return image[at] | (image[at + 1] << 8) | (image[at + 2] << 16) |
         (static_cast<std::uint32_t>(image[at + 3]) << 24);
}
template <std::size_t N>
std::uint16_t u16At(const std::array<std::uint8_t, N>& image, std::size_t at) {
  // Two bytes, low first: 03 00 reads as 3, as the file offset check expects.
  return static_cast<std::uint16_t>(image[at] | (image[at + 1] << 8));
}

// Has the hook signature; only its address is stored, and the images below hold kCarriedPointer in
// its slot, not that address.
std::int32_t hookStub(std::int32_t, std::uint32_t, std::intptr_t, std::intptr_t) { return 0; }

TEST(DialogRecords, SizesAreThePublishedOnes) {
  // Each bytes() returns an array whose length is fixed by the record type, so these sizes bound
  // every read below: an offset plus four must stay within them.
  EXPECT_EQ(ChooseColorRecord{}.bytes().size(), 36u);
  EXPECT_EQ(ChooseFontRecord{}.bytes().size(), 60u);
  EXPECT_EQ(LogFontRecord{}.bytes().size(), 60u);
  EXPECT_EQ(OpenFileNameRecord{}.bytes().size(), 76u);
  EXPECT_EQ(PrintDlgRecord{}.bytes().size(), 66u);
  EXPECT_EQ(PageSetupDlgRecord{}.bytes().size(), 84u);
}

TEST(DialogRecords, FieldsSitAtTheirOffsets) {
  CustomColorTable table{};
  ChooseColorRecord color;
  color.lStructSize = 36;
  color.hwndOwner = 0x1234;
  color.rgbResult = 0x00ABCDEF;
  color.lpCustColors = &table;
  color.Flags = 0x91;
  color.lpfnHook = &hookStub;
  const auto c = color.bytes();
  EXPECT_EQ(u32At(c, 0), 36u);
  EXPECT_EQ(u32At(c, 4), 0x1234u);
  EXPECT_EQ(u32At(c, 12), 0x00ABCDEFu);
  // The custom colour pointer is set, so its slot holds the kCarriedPointer marker rather than the
  // table's address.
  EXPECT_EQ(u32At(c, 16), kCarriedPointer);
  EXPECT_EQ(u32At(c, 20), 0x91u);
  EXPECT_EQ(u32At(c, 28), kCarriedPointer);
  // Nothing assigned the last four bytes, so they stay zero.
  EXPECT_EQ(u32At(c, 32), 0u);

  ChooseFontRecord font;
  font.iPointSize = 98;
  font.Flags = 0x41;
  font.rgbColors = 0xFF;
  font.nFontType = 0x100;
  font.nSizeMin = 8;
  font.nSizeMax = 72;
  const auto f = font.bytes();
  EXPECT_EQ(u32At(f, 16), 98u);
  EXPECT_EQ(u32At(f, 20), 0x41u);
  EXPECT_EQ(u32At(f, 24), 0xFFu);
  EXPECT_EQ(u32At(f, 12), 0u);  // no LOGFONT given
  // nFontType is a 16-bit field, so only two bytes are read at 48; the next 32-bit field starts at
  // 52.
  EXPECT_EQ(u16At(f, 48), 0x100u);
  EXPECT_EQ(u32At(f, 52), 8u);
  EXPECT_EQ(u32At(f, 56), 72u);

  LogFontRecord logFont;
  logFont.lfHeight = -13;
  logFont.lfWeight = 700;
  logFont.lfItalic = 1;
  logFont.lfStrikeOut = 1;
  logFont.setFaceName("Verdana");
  const auto l = logFont.bytes();
  // -13 in two's complement: its four bytes read back as 0xFFFFFFF3.
  EXPECT_EQ(u32At(l, 0), 0xFFFFFFF3u);
  EXPECT_EQ(u32At(l, 16), 700u);
  EXPECT_EQ(l[20], 1);
  // The byte between the two set flags was never assigned and must stay zero.
  EXPECT_EQ(l[21], 0);
  EXPECT_EQ(l[22], 1);
  // The face name starts at 28 and is copied with its terminating NUL.
  EXPECT_EQ(std::memcmp(l.data() + 28, "Verdana\0", 8), 0);
  // Byte 59 is the last byte of the 32-byte name field (28 + 32 = 60); a short name leaves it
  // zero.
  EXPECT_EQ(l[59], 0);

  OpenFileNameRecord file;
  // The length argument keeps the embedded NULs; built from the literal alone, the string would
  // stop after "A".
  file.lpstrFilter = std::string("A\0*.a\0\0", 7);
  file.nFilterIndex = 2;
  // A 260-byte buffer of NULs, matching nMaxFile.
  file.lpstrFile = std::string(260, '\0');
  file.nMaxFile = 260;
  file.Flags = 0x80020;
  file.nFileOffset = 3;
  file.nFileExtension = 9;
  file.lpTemplateName = 7;
  const auto o = file.bytes();
  // String fields become pointer slots holding kCarriedPointer, while the counts beside them stay
  // plain numbers.
  EXPECT_EQ(u32At(o, 12), kCarriedPointer);
  EXPECT_EQ(u32At(o, 24), 2u);
  EXPECT_EQ(u32At(o, 28), kCarriedPointer);
  EXPECT_EQ(u32At(o, 32), 260u);
  EXPECT_EQ(u32At(o, 44), 0u);  // no initial folder
  EXPECT_EQ(u32At(o, 52), 0x80020u);
  EXPECT_EQ(u16At(o, 56), 3u);
  EXPECT_EQ(u16At(o, 58), 9u);
  // lpTemplateName holds a number, so it is written as that value, not as a pointer marker.
  EXPECT_EQ(u32At(o, 72), 7u);

  PrintDlgRecord print;
  print.Flags = 0x40100;
  print.nFromPage = 2;
  print.nToPage = 5;
  print.nMinPage = 1;
  print.nMaxPage = 0xFFFF;
  print.nCopies = 3;
  print.lpfnSetupHook = &hookStub;
  const auto p = print.bytes();
  EXPECT_EQ(u32At(p, 20), 0x40100u);
  EXPECT_EQ(u16At(p, 24), 2u);
  EXPECT_EQ(u16At(p, 26), 5u);
  EXPECT_EQ(u16At(p, 28), 1u);
  EXPECT_EQ(u16At(p, 30), 0xFFFFu);
  EXPECT_EQ(u16At(p, 32), 3u);
  EXPECT_EQ(u32At(p, 42), 0u);  // print hook slot, packed after the 16-bit fields
  // The setup hook follows directly at 46 (42 + 4), so no alignment padding sits between the two
  // slots.
  EXPECT_EQ(u32At(p, 46), kCarriedPointer);

  PageSetupDlgRecord page;
  page.Flags = 0x2004;
  page.ptPaperSize = {8500, 11000};
  page.rtMinMargin = {1, 2, 3, 4};
  page.rtMargin = {1000, 750, 1250, 500};
  const auto g = page.bytes();
  EXPECT_EQ(u32At(g, 16), 0x2004u);
  // The paper size's x is at 20 and its y at 24, so the minimum margin rectangle starts at 28: its
  // first member holds 1 and its fourth, at 40, holds 4.
  EXPECT_EQ(u32At(g, 20), 8500u);
  EXPECT_EQ(u32At(g, 28), 1u);
  EXPECT_EQ(u32At(g, 40), 4u);
  EXPECT_EQ(u32At(g, 44), 1000u);
  // The margin rectangle follows at 44, so its fourth member, 500, sits at 56.
  EXPECT_EQ(u32At(g, 56), 500u);
}

TEST(DialogRecords, FaceNameIsCutToThirtyTwoBytesWithoutSplittingACharacter) {
  LogFontRecord font;
  font.setFaceName(std::string(40, 'x'));
  // Forty single-byte characters keep exactly the first 32.
  EXPECT_EQ(font.faceName(), std::string(32, 'x'));
  // 31 ASCII bytes then a two-byte character: the character does not fit.
  font.setFaceName(std::string(31, 'a') + "\xC3\xA9");
  // The two-byte character would end at byte 33, so it is dropped whole: 31 bytes remain, not 32
  // with half a character.
  EXPECT_EQ(font.faceName(), std::string(31, 'a'));
  font.setFaceName("Verdana");
  // A shorter name replaces the earlier one fully; no bytes of the previous name are left after
  // it.
  EXPECT_EQ(font.faceName(), "Verdana");
}

TEST(DialogRecords, DeviceModeAndNamesRoundTrip) {
  DevModeFields mode;
  mode.deviceName = "Office Laser";
  mode.orientation = 2;
  mode.paperSize = 9;
  mode.copies = 3;
  mode.printQuality = 600;
  mode.collate = 1;
  mode.fields = DM_ORIENTATION | DM_COLLATE;
  const auto block = mode.toDevMode();
  // The block is 156 bytes here, whatever subset of fields the mask names.
  ASSERT_EQ(block.size(), 156u);
  // Only the first 122 bytes are passed back, so read must recover every field set above from a
  // truncated block.
  const auto kept = std::vector<std::uint8_t>(block.begin(), block.begin() + 122);
  const DevModeFields read = DevModeFields::read(kept);
  EXPECT_EQ(read.deviceName, "Office Laser");
  EXPECT_EQ(read.orientation, 2);
  EXPECT_EQ(read.paperSize, 9);
  EXPECT_EQ(read.copies, 3);
  EXPECT_EQ(read.printQuality, 600);
  EXPECT_EQ(read.collate, 1);
  EXPECT_EQ(read.fields, DM_ORIENTATION | DM_COLLATE);
  EXPECT_EQ(DevModeFields::read({1, 2, 3}).copies, 0);  // too short: nothing read

  DevNames names{"cups", "Office Laser", "ipp://printer", true};
  // toBlock followed by read gives back the three names and the default flag unchanged.
  const DevNames back = DevNames::read(names.toBlock());
  EXPECT_EQ(back.driver, "cups");
  EXPECT_EQ(back.device, "Office Laser");
  EXPECT_EQ(back.port, "ipp://printer");
  EXPECT_TRUE(back.isDefault);
  // Offsets pointing outside the block give empty names, not a read past it.
  std::vector<std::uint8_t> broken = {0xFF, 0x7F, 8, 0, 0xFF, 0xFF, 0, 0, 'x', 0};
  // Each name is read through its own offset. The device's offset, 8, lands on the 'x' followed by
  // a NUL, so only that name is read; the two offsets beyond the ten bytes yield empty strings.
  const DevNames partial = DevNames::read(broken);
  EXPECT_EQ(partial.driver, "");
  EXPECT_EQ(partial.device, "x");
  EXPECT_EQ(partial.port, "");
}

}  // namespace
}  // namespace dialogs
