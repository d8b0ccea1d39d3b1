#include "ImageFiles.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "FileSink.h"
#include "RowWriters.h"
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

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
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
  if (ext == "PNG") {
    std::vector<std::uint8_t> bytes;
    if (!dib.SaveToStream_PNG(bytes)) return WriteResult::EncodeFailed;
    return writeFile(path, bytes) ? WriteResult::Written : WriteResult::IoFailed;
  }
  if (ext != "BMP" && ext != "PAM") return WriteResult::UnknownFormat;
  // Bitmaps and PAMs are written row by row from the image itself.
  if (!dib.hasImage()) return WriteResult::EncodeFailed;
  FileSink sink(path);
  if (!sink.ok()) return WriteResult::IoFailed;
  const bool encoded = ext == "BMP" ? writeBmp(dib, sink) : writePam(dib, sink, premultiplied);
  const bool written = sink.finish();
  if (!encoded || !written) std::remove(path.c_str());  // no half-written image is left behind
  if (!encoded && written) return WriteResult::EncodeFailed;
  return written ? WriteResult::Written : WriteResult::IoFailed;
}

}  // namespace imgtool
