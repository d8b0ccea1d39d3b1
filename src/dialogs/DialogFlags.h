// The flag and message numbers of the common dialog records. They are the
// published values, kept because callers pass them through `flags` and read
// them back, so they must mean the same here as in every caller's code.
#pragma once

#include <cstdint>

namespace dialogs {

// True when every bit of mask is set in flags.
constexpr bool FlagSet(std::int32_t flags, std::int32_t mask) { return (flags & mask) == mask; }

// Colour dialog.
inline constexpr std::int32_t CC_RGBINIT = 0x1;
inline constexpr std::int32_t CC_FULLOPEN = 0x2;
inline constexpr std::int32_t CC_PREVENTFULLOPEN = 0x4;
inline constexpr std::int32_t CC_ENABLEHOOK = 0x10;
inline constexpr std::int32_t CC_ENABLETEMPLATE = 0x20;
inline constexpr std::int32_t CC_SOLIDCOLOR = 0x80;
inline constexpr std::int32_t CC_ANYCOLOR = 0x100;

// Font dialog.
inline constexpr std::int32_t CF_SCREENFONTS = 0x1;
inline constexpr std::int32_t CF_PRINTERFONTS = 0x2;
inline constexpr std::int32_t CF_ENABLEHOOK = 0x8;
inline constexpr std::int32_t CF_ENABLETEMPLATE = 0x10;
inline constexpr std::int32_t CF_INITTOLOGFONTSTRUCT = 0x40;
inline constexpr std::int32_t CF_USESTYLE = 0x80;
inline constexpr std::int32_t CF_EFFECTS = 0x100;
inline constexpr std::int32_t CF_ENABLETEMPLATEHANDLE = 0x20;
inline constexpr std::int32_t CF_LIMITSIZE = 0x2000;
inline constexpr std::uint16_t BOLD_FONTTYPE = 0x100;
inline constexpr std::uint16_t ITALIC_FONTTYPE = 0x200;
inline constexpr std::uint16_t REGULAR_FONTTYPE = 0x400;
inline constexpr std::uint16_t SCREEN_FONTTYPE = 0x2000;

// File dialogs.
inline constexpr std::int32_t OFN_READONLY = 0x1;
inline constexpr std::int32_t OFN_OVERWRITEPROMPT = 0x2;
inline constexpr std::int32_t OFN_HIDEREADONLY = 0x4;
inline constexpr std::int32_t OFN_ENABLEHOOK = 0x20;
inline constexpr std::int32_t OFN_ENABLETEMPLATE = 0x40;
inline constexpr std::int32_t OFN_ALLOWMULTISELECT = 0x200;
inline constexpr std::int32_t OFN_FILEMUSTEXIST = 0x1000;
inline constexpr std::int32_t OFN_EXPLORER = 0x80000;

// Print dialog.
inline constexpr std::int32_t PD_SELECTION = 0x1;
inline constexpr std::int32_t PD_PAGENUMS = 0x2;
inline constexpr std::int32_t PD_NOSELECTION = 0x4;
inline constexpr std::int32_t PD_NOPAGENUMS = 0x8;
inline constexpr std::int32_t PD_COLLATE = 0x10;
inline constexpr std::int32_t PD_PRINTTOFILE = 0x20;
inline constexpr std::int32_t PD_PRINTSETUP = 0x40;
inline constexpr std::int32_t PD_NOWARNING = 0x80;
inline constexpr std::int32_t PD_RETURNDC = 0x100;
inline constexpr std::int32_t PD_ENABLEPRINTHOOK = 0x1000;
inline constexpr std::int32_t PD_ENABLESETUPHOOK = 0x2000;
inline constexpr std::int32_t PD_ENABLEPRINTTEMPLATE = 0x4000;
inline constexpr std::int32_t PD_ENABLESETUPTEMPLATE = 0x8000;
inline constexpr std::int32_t PD_USEDEVMODECOPIESANDCOLLATE = 0x40000;
inline constexpr std::int32_t PD_DISABLEPRINTTOFILE = 0x80000;
inline constexpr std::int32_t PD_HIDEPRINTTOFILE = 0x100000;

// Page-setup dialog.
inline constexpr std::int32_t PSD_INTHOUSANDTHSOFINCHES = 0x4;
inline constexpr std::int32_t PSD_INHUNDREDTHSOFMILLIMETERS = 0x8;
inline constexpr std::int32_t PSD_DISABLEMARGINS = 0x10;
inline constexpr std::int32_t PSD_DISABLEPRINTER = 0x20;
inline constexpr std::int32_t PSD_DISABLEORIENTATION = 0x100;
inline constexpr std::int32_t PSD_DISABLEPAPER = 0x200;
inline constexpr std::int32_t PSD_ENABLEPAGESETUPHOOK = 0x2000;

// Window messages and file-dialog notification codes a hook sees.
inline constexpr std::uint32_t WM_DESTROY = 0x2;
inline constexpr std::uint32_t WM_NOTIFY = 0x4E;
inline constexpr std::uint32_t WM_INITDIALOG = 0x110;
inline constexpr std::uint32_t WM_COMMAND = 0x111;
inline constexpr std::int32_t CDN_SELCHANGE = -602;
inline constexpr std::int32_t CDN_FOLDERCHANGE = -603;
inline constexpr std::int32_t CDN_FILEOK = -606;
inline constexpr std::int32_t CDN_TYPECHANGE = -607;
inline constexpr std::int32_t IDOK = 1;
inline constexpr std::int32_t IDCANCEL = 2;

// Extended error codes a runner reports when a dialog fails (0: cancelled).
inline constexpr std::uint32_t CDERR_DIALOGFAILURE = 0xFFFF;
inline constexpr std::uint32_t CDERR_STRUCTSIZE = 0x1;
inline constexpr std::uint32_t CDERR_INITIALIZATION = 0x2;
inline constexpr std::uint32_t FNERR_BUFFERTOOSMALL = 0x3003;
inline constexpr std::uint32_t PDERR_NODEFAULTPRN = 0x1008;

}  // namespace dialogs
