/*
 * Turns the typed dialog records into fixed little-endian byte images, and converts printer
 * device-mode and device-names fields to and from raw memory blocks. Each record's bytes()
 * zero-fills an array of its kSize and has an ImageWriter store every field at its offset; pointer
 * slots get only the carried-or-absent marker. DevModeFields and DevNames build blocks with put16
 * and read them back with get16 and textAt, which yield 0 or stop early rather than read past the
 * block, so a short block gives zeroed or empty fields.
 */
#include "dialogs/DialogRecords.h"

#include <algorithm>
#include <cstring>

namespace dialogs {
namespace {

// Little-endian writer over a fixed record image; offsets are the published ones.
template <std::size_t N>
class ImageWriter {
 public:
  // Holds a reference to the caller's array, so a writer must not outlive it; each bytes() keeps
  // its writer local.
  explicit ImageWriter(std::array<std::uint8_t, N>& image) : image_(image) {}
  // Low byte first; bits above 16 are dropped, so v = 0x12345 writes 0x45, 0x23.
  void u16(std::size_t at, std::uint32_t v) {
    image_[at] = static_cast<std::uint8_t>(v);
    image_[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  void u32(std::size_t at, std::uint32_t v) {
    // Two halves, low half first: 0x11223344 becomes the bytes 44 33 22 11.
    u16(at, v & 0xFFFFu);
    u16(at + 2, v >> 16);
  }
  // Negative values keep their two's-complement bits: -1 writes FF FF FF FF.
  void i32(std::size_t at, std::int32_t v) { u32(at, static_cast<std::uint32_t>(v)); }
  void ptr(std::size_t at, bool carried) { u32(at, carried ? kCarriedPointer : 0u); }
  void rect(std::size_t at, const Rect32& r) {
    i32(at, r.left);
    i32(at + 4, r.top);
    i32(at + 8, r.right);
    i32(at + 12, r.bottom);
  }

 private:
  std::array<std::uint8_t, N>& image_;
};

void put16(std::vector<std::uint8_t>& block, std::size_t at, std::uint32_t v) {
  block[at] = static_cast<std::uint8_t>(v);
  block[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Returns 0 when the two bytes do not fit in the block, which is how a short block leaves a field
// 0. The result is signed (bytes FF FF give -1), so callers wanting an unsigned value cast it back
// through uint16_t.
std::int16_t get16(const std::vector<std::uint8_t>& block, std::size_t at) {
  if (at + 2 > block.size()) return 0;
  return static_cast<std::int16_t>(block[at] | (block[at + 1] << 8));
}

// Stops at a NUL, at the block's end or after limit bytes; an offset at or past the end gives the
// empty text.
std::string textAt(const std::vector<std::uint8_t>& block, std::size_t at, std::size_t limit) {
  std::string text;
  for (std::size_t i = at; i < block.size() && i < at + limit && block[i] != 0; ++i)
    text.push_back(static_cast<char>(block[i]));
  return text;
}

// Device-mode offsets of the fields read and written.
constexpr std::size_t kDmDeviceName = 0, kDmSpecVersion = 32, kDmSize = 36, kDmFields = 40,
                      kDmOrientation = 44, kDmPaperSize = 46, kDmCopies = 54,
                      kDmPrintQuality = 58, kDmColor = 60, kDmDuplex = 62, kDmCollate = 68;
constexpr std::size_t kDevModeSize = 156;  // the ANSI device mode without driver data
constexpr std::size_t kDeviceNameSize = 32;

}  // namespace

std::array<std::uint8_t, ChooseColorRecord::kSize> ChooseColorRecord::bytes() const {
  // Zero-filled so padding (bytes 50 and 51 of the font record) and slots not written stay 0.
  std::array<std::uint8_t, kSize> image{};
  ImageWriter w(image);
  w.u32(0, lStructSize);
  w.i32(4, hwndOwner);
  w.i32(8, hInstance);
  w.u32(12, rgbResult);
  w.ptr(16, lpCustColors != nullptr);
  w.i32(20, Flags);
  w.i32(24, lCustData);
  w.ptr(28, lpfnHook != nullptr);
  w.i32(32, lpTemplateName);
  return image;
}

std::array<std::uint8_t, LogFontRecord::kSize> LogFontRecord::bytes() const {
  std::array<std::uint8_t, kSize> image{};
  ImageWriter w(image);
  w.i32(0, lfHeight);
  w.i32(4, lfWidth);
  w.i32(8, lfEscapement);
  w.i32(12, lfOrientation);
  w.i32(16, lfWeight);
  // The eight one-byte fields land at offsets 20 to 27 in declaration order.
  const std::uint8_t tail[8] = {lfItalic,       lfUnderline,     lfStrikeOut, lfCharSet,
                                lfOutPrecision, lfClipPrecision, lfQuality,   lfPitchAndFamily};
  std::copy(std::begin(tail), std::end(tail), image.begin() + 20);
  // All 32 face bytes are copied as stored, NULs included, filling 28 to 59 and so ending exactly
  // at kSize 60.
  std::memcpy(image.data() + 28, lfFaceName.data(), kFaceSize);
  return image;
}

std::string LogFontRecord::faceName() const {
  const auto end = std::find(lfFaceName.begin(), lfFaceName.end(), '\0');
  return std::string(lfFaceName.begin(), end);
}

void LogFontRecord::setFaceName(const std::string& name) {
  lfFaceName.fill('\0');
  // Filling first makes every byte after the name a NUL. Example: 31 ASCII bytes plus a two-byte
  // character is 33 bytes; the cut at 32 lands on a continuation byte, backs off to 31, and the
  // character is dropped whole.
  std::size_t length = std::min(name.size(), kFaceSize);
  // Back off to the start of a UTF-8 sequence when the cut falls inside one.
  if (length < name.size())
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  std::copy_n(name.begin(), length, lfFaceName.begin());
}

std::array<std::uint8_t, ChooseFontRecord::kSize> ChooseFontRecord::bytes() const {
  std::array<std::uint8_t, kSize> image{};
  ImageWriter w(image);
  w.u32(0, lStructSize);
  w.i32(4, hwndOwner);
  w.i32(8, hDC);
  w.ptr(12, lpLogFont != nullptr);
  w.i32(16, iPointSize);
  w.i32(20, Flags);
  w.u32(24, rgbColors);
  w.i32(28, lCustData);
  w.ptr(32, lpfnHook != nullptr);
  w.i32(36, lpTemplateName);
  w.i32(40, hInstance);
  w.ptr(44, false);  // lpszStyle: no style text is ever handed over
  // The 16-bit type sits at 48; the zeroed image supplies the alignment bytes that follow.
  w.u16(48, nFontType);
  // 50: two bytes of alignment before the size limits.
  w.i32(52, nSizeMin);
  w.i32(56, nSizeMax);
  return image;
}

std::array<std::uint8_t, OpenFileNameRecord::kSize> OpenFileNameRecord::bytes() const {
  std::array<std::uint8_t, kSize> image{};
  ImageWriter w(image);
  w.u32(0, lStructSize);
  w.i32(4, hwndOwner);
  w.i32(8, hInstance);
  // Only the presence of each text is recorded; the texts themselves never enter the image.
  w.ptr(12, !lpstrFilter.empty());
  w.ptr(16, false);  // lpstrCustomFilter
  w.i32(20, 0);      // nMaxCustFilter
  w.i32(24, nFilterIndex);
  w.ptr(28, !lpstrFile.empty());
  w.i32(32, nMaxFile);
  w.ptr(36, !lpstrFileTitle.empty());
  w.i32(40, nMaxFileTitle);
  w.ptr(44, !lpstrInitialDir.empty());
  w.ptr(48, !lpstrTitle.empty());
  w.i32(52, Flags);
  w.u16(56, nFileOffset);
  w.u16(58, nFileExtension);
  w.ptr(60, !lpstrDefExt.empty());
  w.i32(64, lCustData);
  w.ptr(68, lpfnHook != nullptr);
  w.i32(72, lpTemplateName);
  return image;
}

std::array<std::uint8_t, PrintDlgRecord::kSize> PrintDlgRecord::bytes() const {
  std::array<std::uint8_t, kSize> image{};
  ImageWriter w(image);
  w.u32(0, lStructSize);
  w.i32(4, hwndOwner);
  w.ptr(8, !hDevMode.empty());
  w.ptr(12, !hDevNames.empty());
  w.i32(16, hDC);
  w.i32(20, Flags);
  w.u16(24, nFromPage);
  w.u16(26, nToPage);
  w.u16(28, nMinPage);
  w.u16(30, nMaxPage);
  w.u16(32, nCopies);
  // Packed layout: hInstance follows nCopies directly at 34, unaligned, and the last field at 62
  // ends at 66, the record's kSize.
  w.i32(34, hInstance);
  w.i32(38, lCustData);
  w.ptr(42, lpfnPrintHook != nullptr);
  w.ptr(46, lpfnSetupHook != nullptr);
  w.i32(50, lpPrintTemplateName);
  w.i32(54, lpSetupTemplateName);
  w.i32(58, hPrintTemplate);
  w.i32(62, hSetupTemplate);
  return image;
}

std::array<std::uint8_t, PageSetupDlgRecord::kSize> PageSetupDlgRecord::bytes() const {
  std::array<std::uint8_t, kSize> image{};
  ImageWriter w(image);
  w.u32(0, lStructSize);
  w.i32(4, hwndOwner);
  w.ptr(8, !hDevMode.empty());
  w.ptr(12, !hDevNames.empty());
  w.i32(16, Flags);
  w.i32(20, ptPaperSize.x);
  w.i32(24, ptPaperSize.y);
  // Each rectangle takes 16 bytes: the minimum margins 28 to 43, the margins 44 to 59.
  w.rect(28, rtMinMargin);
  w.rect(44, rtMargin);
  w.i32(60, hInstance);
  w.i32(64, lCustData);
  w.ptr(68, lpfnPageSetupHook != nullptr);
  w.ptr(72, lpfnPagePaintHook != nullptr);
  w.i32(76, lpPageSetupTemplateName);
  w.i32(80, hPageSetupTemplate);
  return image;
}

std::vector<std::uint8_t> DevModeFields::toDevMode() const {
  std::vector<std::uint8_t> block(kDevModeSize, 0);
  // At most 31 name bytes are copied, so the 32-byte slot always keeps a terminating NUL.
  std::copy_n(deviceName.begin(), std::min(deviceName.size(), kDeviceNameSize - 1),
              block.begin() + kDmDeviceName);
  put16(block, kDmSpecVersion, 0x0401);
  put16(block, kDmSize, kDevModeSize);
  // The 32-bit field mask is stored as two 16-bit halves, low half first.
  put16(block, kDmFields, fields & 0xFFFFu);
  put16(block, kDmFields + 2, fields >> 16);
  // Casting to uint16_t keeps the bit pattern: an orientation of -1 is stored as 0xFFFF.
  put16(block, kDmOrientation, static_cast<std::uint16_t>(orientation));
  put16(block, kDmPaperSize, static_cast<std::uint16_t>(paperSize));
  put16(block, kDmCopies, static_cast<std::uint16_t>(copies));
  put16(block, kDmPrintQuality, static_cast<std::uint16_t>(printQuality));
  put16(block, kDmColor, static_cast<std::uint16_t>(color));
  put16(block, kDmDuplex, static_cast<std::uint16_t>(duplex));
  put16(block, kDmCollate, static_cast<std::uint16_t>(collate));
  return block;
}

DevModeFields DevModeFields::read(const std::vector<std::uint8_t>& devMode) {
  DevModeFields f;
  f.deviceName = textAt(devMode, kDmDeviceName, kDeviceNameSize);
  // Each half goes through uint16_t before widening, so a high bit does not sign-extend: halves
  // FFFF and 0000 give 0x0000FFFF, not 0xFFFFFFFF.
  f.fields = static_cast<std::uint16_t>(get16(devMode, kDmFields)) |
             (static_cast<std::uint32_t>(static_cast<std::uint16_t>(get16(devMode, kDmFields + 2)))
              << 16);
  f.orientation = get16(devMode, kDmOrientation);
  f.paperSize = get16(devMode, kDmPaperSize);
  f.copies = get16(devMode, kDmCopies);
  f.printQuality = get16(devMode, kDmPrintQuality);
  f.color = get16(devMode, kDmColor);
  f.duplex = get16(devMode, kDmDuplex);
  f.collate = get16(devMode, kDmCollate);
  return f;
}

std::vector<std::uint8_t> DevNames::toBlock() const {
  // The first 8 bytes are reserved for the header. Example: driver "a", device "bc", port "" get
  // offsets 8, 10 and 13, and the block ends at 14 bytes.
  std::vector<std::uint8_t> block(8, 0);
  const auto append = [&block](const std::string& text) {
    const std::size_t at = block.size();
    block.insert(block.end(), text.begin(), text.end());
    block.push_back(0);
    return at;
  };
  put16(block, 0, append(driver));
  put16(block, 2, append(device));
  put16(block, 4, append(port));
  put16(block, 6, isDefault ? 1 : 0);
  return block;
}

DevNames DevNames::read(const std::vector<std::uint8_t>& block) {
  DevNames names;
  const auto offset = [&block](std::size_t at) {
    // Offsets are read unsigned, so values of 0x8000 and above stay large instead of turning
    // negative.
    return static_cast<std::size_t>(static_cast<std::uint16_t>(get16(block, at)));
  };
  // A block shorter than its header gives three empty texts and isDefault false.
  if (block.size() < 8) return names;
  // The limit is the block size, so each text runs to its NUL or to the block's end.
  names.driver = textAt(block, offset(0), block.size());
  names.device = textAt(block, offset(2), block.size());
  names.port = textAt(block, offset(4), block.size());
  // Only the lowest bit of the flag word is read.
  names.isDefault = (get16(block, 6) & 1) != 0;
  return names;
}

}  // namespace dialogs
