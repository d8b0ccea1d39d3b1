/*
 * Thin POSIX and platform wrappers for the loaders: a dlopen probe for a symbol, opening a file to
 * read or rewrite, forced deletion, picture loading from a byte range or a handle, and a span form
 * of the alpha analysis. The file and library helpers report failure as -1, false or nullptr, and
 * ignore the useWide flag.
 */
#include "imaging/load/modParsers.h"

#include "imaging/dib/ImageType.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

bool IsFunctionExported(const std::string& libraryName, const std::string& functionName) {
  void* library = dlopen(libraryName.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!library) return false;
  const bool found = dlsym(library, functionName.c_str()) != nullptr;
  // The library is closed again before returning, so only the yes/no answer outlives the call.
  dlclose(library);
  return found;
}

int GetFileHandle(const std::string& fileName, bool forReading, bool /*useWide*/) {
  if (fileName.empty()) return -1;
  if (forReading) return ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  // A rewritten file keeps the permissions it had; a new one gets the usual
  // ones, narrowed by the umask.
  mode_t mode = 0666;
  struct stat info {};
  // Only the permission bits are carried over from an existing file; its file-type bits are
  // dropped.
  if (::stat(fileName.c_str(), &info) == 0) mode = info.st_mode & 07777;
  return ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
}

bool DeleteFileForced(const std::string& fileName, bool /*useWide*/) {
  struct stat info {};
  // lstat describes a symbolic link itself, so even a dangling link is found and deleted.
  if (fileName.empty() || ::lstat(fileName.c_str(), &info) != 0) return false;
  // A symbolic link is removed itself; its target's permissions stay alone.
  if (!S_ISLNK(info.st_mode) && ::chmod(fileName.c_str(), (info.st_mode & 07777) | S_IWUSR) != 0) return false;
  return ::unlink(fileName.c_str()) == 0;
}

platform::Picture ArrayToStdPicture(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t length) {
  // Testing length against size - offset only after offset is known to be in range keeps offset +
  // length from overflowing. For example, offset 10 and length 5 on 12 bytes fail because 5 > 2.
  if (offset > bytes.size() || length > bytes.size() - offset || length == 0) return nullptr;
  return platform::loadPicture(bytes.subspan(offset, length));
}

platform::Picture HandleToStdPicture(platform::GdiHandle handle, platform::PictureType type) {
  return platform::pictureFromHandle(handle, type);
}

AlphaAnalysis ValidateAlphaChannel(std::span<std::uint8_t> bgra, bool premultiply, int alphaType) {
  AlphaAnalysis result;
  result.alphaType = alphaType;
  ValidateAlphaChannel(bgra.data(), bgra.size() / 4, premultiply, result.hasAlpha, result.alphaType);
  // An input type of -1 always comes back as imgBitmap, whatever the analysis set.
  if (alphaType == -1) result.alphaType = imgBitmap;
  return result;
}

}  // namespace imaging
