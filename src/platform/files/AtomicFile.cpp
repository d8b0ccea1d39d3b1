/*
 * Writes files so that a reader finds either the old content or the complete new one: data goes to
 * a fresh file that is synced, then renamed over the target, and the folder is synced so the
 * rename lasts. Each int function returns 0 or an errno value, and a new file that failed is
 * unlinked.
 */
#include "platform/files/AtomicFile.h"

#include "platform/files/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::files {
namespace {

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // write may take only part of the data, so the loop goes on from where it stopped and retries
    // after EINTR.
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

int writeNewFile(const std::filesystem::path& path, std::string_view data, mode_t mode) {
  // O_EXCL makes an existing file fail with its errno instead of being overwritten.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd.valid()) return errno;
  // fchmod: the umask must not narrow or widen what the caller asked for.
  int error = 0;
  if (::fchmod(fd.get(), mode) != 0 || !writeAll(fd.get(), data) || ::fsync(fd.get()) != 0) error = errno;
  // A close failure counts only when nothing failed before it; with errno unset it is reported as
  // EIO.
  if (!fd.close() && error == 0) error = errno ? errno : EIO;
  if (error != 0) ::unlink(path.c_str());
  return error;
}

int copyToNewFile(int fromFd, const std::filesystem::path& path, mode_t mode) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd.valid()) return errno;
  int error = ::fchmod(fd.get(), mode) != 0 ? errno : 0;
  char buf[65536];
  off_t offset = 0;
  while (error == 0) {
    // pread with its own offset leaves fromFd's file position untouched, and an interrupted read
    // is retried with error still 0.
    const ssize_t n = ::pread(fromFd, buf, sizeof buf, offset);
    if (n == 0) break;
    if (n < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    offset += n;
    if (!writeAll(fd.get(), std::string_view(buf, static_cast<std::size_t>(n)))) error = errno;
  }
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  if (!fd.close() && error == 0) error = errno ? errno : EIO;
  if (error != 0) ::unlink(path.c_str());
  return error;
}

int replaceFileAtomically(const std::filesystem::path& target, const std::filesystem::path& temporary,
                          std::string_view data, mode_t mode) {
  if (const int error = writeNewFile(temporary, data, mode); error != 0) return error;
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return error;
  }
  return syncFolder(target.parent_path());
}

int syncFolder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid() || ::fsync(fd.get()) != 0) return errno;
  return 0;
}

}  // namespace platform::files
