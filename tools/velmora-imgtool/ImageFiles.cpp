#include "ImageFiles.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "core/Text.h"
#include "imaging/bridges/gdiplus/cGDIPlus.h"
#include "imaging/load/DibLoading.h"

namespace imgtool {

namespace {

// Sets whether the graphics library counts as installed, for one scope.
class LibraryPresence {
 public:
  explicit LibraryPresence(bool present) : previous_(imaging::gdiplus::libraryPresent()) {
    imaging::gdiplus::setLibraryPresent(present && previous_);
  }
  ~LibraryPresence() { imaging::gdiplus::setLibraryPresent(previous_); }
  LibraryPresence(const LibraryPresence&) = delete;
  LibraryPresence& operator=(const LibraryPresence&) = delete;

 private:
  bool previous_;
};

std::string extensionOf(const std::string& path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return core::upperAscii(path.substr(dot + 1));
}

bool writeFile(const std::string& path, const std::string& header, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

bool loadImage(const std::string& path, const std::optional<IconChoice>& icon,
               imaging::c32bppDIB& dib, bool withGdiplus) {
  // The engine's whole loading sequence: PNG (which tries the graphics
  // library itself when present), GIF, icon/cursor, bitmap and the platform
  // picture loader, then the graphics library.
  LibraryPresence presence(withGdiplus);
  const IconChoice choice = icon.value_or(IconChoice{0, 0, 32});
  return imaging::LoadPicture_File(dib, path, choice.width, choice.height, false, choice.bits);
}

WriteResult saveImage(imaging::c32bppDIB& dib, const std::string& path, bool premultiplied) {
  const std::string ext = extensionOf(path);
  std::vector<std::uint8_t> bytes;
  std::string header;
  if (ext == "PNG") {
    if (!dib.SaveToStream_PNG(bytes)) return WriteResult::EncodeFailed;
  } else if (ext == "BMP") {
    if (!dib.SaveToStream(bytes)) return WriteResult::EncodeFailed;
  } else if (ext == "PAM") {
    // RGBA, top row first; straight alpha unless the stored bytes are asked for.
    if (!dib.GetDIBbits(bytes, false, false, true, true, false, 0, 0, 0, 0, premultiplied))
      return WriteResult::EncodeFailed;
    header = "P7\nWIDTH " + std::to_string(dib.Width()) + "\nHEIGHT " + std::to_string(dib.Height()) +
             "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  } else {
    return WriteResult::UnknownFormat;
  }
  return writeFile(path, header, bytes) ? WriteResult::Written : WriteResult::IoFailed;
}

}  // namespace imgtool
