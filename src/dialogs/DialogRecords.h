// The records each common dialog is run with, in the published 32-bit layout:
// typed fields for the code that fills and reads them, and `bytes()` giving the
// exact image (sizes and offsets) so the layout a caller relies on is checked.
// Pointer-sized slots in the image hold kCarriedPointer when the record carries
// something there and 0 otherwise: addresses of this 64-bit build do not fit a
// 32-bit slot, and nothing reads a record back from its image.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dialogs {

// The platform's hook signature: window handle, message, wParam, lParam.
using HookProc = std::int32_t (*)(std::int32_t hDlg, std::uint32_t msg, std::intptr_t wParam,
                                  std::intptr_t lParam);

using CustomColorTable = std::array<std::uint32_t, 16>;

inline constexpr std::uint32_t kCarriedPointer = 0xFFFFFFFFu;

struct Rect32 {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Rect32&, const Rect32&) = default;
};

struct Point32 {
  std::int32_t x = 0, y = 0;
  friend bool operator==(const Point32&, const Point32&) = default;
};

struct ChooseColorRecord {
  static constexpr std::uint32_t kSize = 36;
  std::uint32_t lStructSize = 0;
  std::int32_t hwndOwner = 0;
  std::int32_t hInstance = 0;
  std::uint32_t rgbResult = 0;
  CustomColorTable* lpCustColors = nullptr;
  std::int32_t Flags = 0;
  std::int32_t lCustData = 0;
  HookProc lpfnHook = nullptr;
  std::int32_t lpTemplateName = 0;
  std::array<std::uint8_t, kSize> bytes() const;
};

struct LogFontRecord {
  static constexpr std::uint32_t kSize = 60;
  static constexpr std::size_t kFaceSize = 32;
  std::int32_t lfHeight = 0, lfWidth = 0, lfEscapement = 0, lfOrientation = 0, lfWeight = 0;
  std::uint8_t lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 0;
  std::uint8_t lfOutPrecision = 0, lfClipPrecision = 0, lfQuality = 0, lfPitchAndFamily = 0;
  std::array<char, kFaceSize> lfFaceName{};
  std::array<std::uint8_t, kSize> bytes() const;

  // Face name text up to its first NUL (or all 32 bytes when there is none).
  std::string faceName() const;
  // Stores name padded with NULs, or cut to the 32 bytes; a cut never splits
  // a UTF-8 sequence, so the stored name is always valid text.
  void setFaceName(const std::string& name);
};

struct ChooseFontRecord {
  static constexpr std::uint32_t kSize = 60;
  std::uint32_t lStructSize = 0;
  std::int32_t hwndOwner = 0;
  std::int32_t hDC = 0;
  LogFontRecord* lpLogFont = nullptr;
  std::int32_t iPointSize = 0;
  std::int32_t Flags = 0;
  std::uint32_t rgbColors = 0;
  std::int32_t lCustData = 0;
  HookProc lpfnHook = nullptr;
  std::int32_t lpTemplateName = 0;
  std::int32_t hInstance = 0;
  std::uint16_t nFontType = 0;
  std::int32_t nSizeMin = 0;
  std::int32_t nSizeMax = 0;
  std::array<std::uint8_t, kSize> bytes() const;
};

// Open and save dialogs share this record. Text buffers are held as strings
// whose length is the buffer size (nMaxFile and nMaxFileTitle say the same);
// empty text slots count as absent.
struct OpenFileNameRecord {
  static constexpr std::uint32_t kSize = 76;
  std::uint32_t lStructSize = 0;
  std::int32_t hwndOwner = 0;
  std::int32_t hInstance = 0;
  std::string lpstrFilter;
  std::int32_t nFilterIndex = 0;
  std::string lpstrFile;
  std::int32_t nMaxFile = 0;
  std::string lpstrFileTitle;
  std::int32_t nMaxFileTitle = 0;
  std::string lpstrInitialDir;
  std::string lpstrTitle;
  std::int32_t Flags = 0;
  std::uint16_t nFileOffset = 0;
  std::uint16_t nFileExtension = 0;
  std::string lpstrDefExt;
  std::int32_t lCustData = 0;
  HookProc lpfnHook = nullptr;
  std::int32_t lpTemplateName = 0;
  std::array<std::uint8_t, kSize> bytes() const;
};

// The print dialog's record is packed (no padding after the 16-bit fields).
// Device mode and device names are the memory blocks the dialog returns.
struct PrintDlgRecord {
  static constexpr std::uint32_t kSize = 66;
  std::uint32_t lStructSize = 0;
  std::int32_t hwndOwner = 0;
  std::vector<std::uint8_t> hDevMode;
  std::vector<std::uint8_t> hDevNames;
  std::int32_t hDC = 0;
  std::int32_t Flags = 0;
  std::uint16_t nFromPage = 0, nToPage = 0, nMinPage = 0, nMaxPage = 0, nCopies = 0;
  std::int32_t hInstance = 0;
  std::int32_t lCustData = 0;
  HookProc lpfnPrintHook = nullptr;
  HookProc lpfnSetupHook = nullptr;
  std::int32_t lpPrintTemplateName = 0, lpSetupTemplateName = 0;
  std::int32_t hPrintTemplate = 0, hSetupTemplate = 0;
  std::array<std::uint8_t, kSize> bytes() const;
};

struct PageSetupDlgRecord {
  static constexpr std::uint32_t kSize = 84;
  std::uint32_t lStructSize = 0;
  std::int32_t hwndOwner = 0;
  std::vector<std::uint8_t> hDevMode;
  std::vector<std::uint8_t> hDevNames;
  std::int32_t Flags = 0;
  Point32 ptPaperSize;
  Rect32 rtMinMargin;
  Rect32 rtMargin;
  std::int32_t hInstance = 0;
  std::int32_t lCustData = 0;
  HookProc lpfnPageSetupHook = nullptr;
  HookProc lpfnPagePaintHook = nullptr;
  std::int32_t lpPageSetupTemplateName = 0;
  std::int32_t hPageSetupTemplate = 0;
  std::array<std::uint8_t, kSize> bytes() const;
};

// The 12-byte header every WM_NOTIFY carries (lParam points at it).
struct NotifyHeader {
  std::int32_t hwndFrom = 0;
  std::int32_t idFrom = 0;
  std::int32_t code = 0;
};
static_assert(sizeof(NotifyHeader) == 12);

// The leading part of the ANSI device mode that is kept and read: the fields
// the dialogs report, at their published offsets.
struct DevModeFields {
  static constexpr std::size_t kKeptSize = 122;
  std::string deviceName;
  std::int16_t orientation = 0, paperSize = 0, copies = 0, printQuality = 0, color = 0,
               duplex = 0, collate = 0;
  std::uint32_t fields = 0;

  // A 156-byte ANSI device mode built from these fields.
  std::vector<std::uint8_t> toDevMode() const;
  // Reads the fields from a device mode (or its kept leading part); a block too
  // short for a field leaves that field 0.
  static DevModeFields read(const std::vector<std::uint8_t>& devMode);
};

inline constexpr std::uint32_t DM_ORIENTATION = 0x1;
inline constexpr std::uint32_t DM_PAPERSIZE = 0x2;
inline constexpr std::uint32_t DM_COPIES = 0x100;
inline constexpr std::uint32_t DM_PRINTQUALITY = 0x400;
inline constexpr std::uint32_t DM_COLOR = 0x800;
inline constexpr std::uint32_t DM_DUPLEX = 0x1000;
inline constexpr std::uint32_t DM_COLLATE = 0x8000;

struct DevNames {
  std::string driver, device, port;
  bool isDefault = false;

  // The block: four 16-bit offsets, then the three NUL-terminated texts.
  std::vector<std::uint8_t> toBlock() const;
  // Reads the texts at the block's three offsets; an offset outside the block
  // gives an empty text.
  static DevNames read(const std::vector<std::uint8_t>& block);
};

}  // namespace dialogs
