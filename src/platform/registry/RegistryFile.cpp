#include "platform/registry/RegistryFile.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/ConfigHome.h"
#include "platform/files/UniqueFd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <system_error>

namespace platform::registry {
namespace {

using files::UniqueFd;

constexpr const char* kTempPrefix = "registry.reg.tmp-";

LONG statusFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_WRITE_FAULT;
  }
}

LONG readStatusFromErrno(int error) {
  return error == EACCES || error == EPERM ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT;
}

// Reads the whole file; a missing file reads as empty. Returns 0 or an errno.
int readWholeFile(const std::filesystem::path& path, std::string& text) {
  text.clear();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errno == ENOENT ? 0 : errno;
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
}

// Temporary files exist only while their writer holds the lock, so any found
// while we hold it were left by a writer that died.
void removeStaleTemporaries(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().rfind(kTempPrefix, 0) == 0) std::filesystem::remove(entry.path(), ec);
  }
}

// Keeps the damaged original next to the file under a name not used before.
LONG copyDamagedAside(const std::filesystem::path& file, std::string_view bytes, mode_t mode) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string base = file.string() + ".bad-" + stamp;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::filesystem::path copy = attempt == 0 ? base : base + "-" + std::to_string(attempt);
    std::error_code ec;
    if (std::filesystem::exists(copy, ec) || ec) continue;  // we hold the lock: no one else makes copies now
    if (const int error = files::writeNewFile(copy, bytes, mode); error != 0) return statusFromErrno(error);
    return statusFromErrno(files::syncFolder(file.parent_path()));
  }
  return ERROR_WRITE_FAULT;
}

class ExclusiveLock {
 public:
  explicit ExclusiveLock(const std::filesystem::path& lockFile)
      : fd_(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (!fd_.valid()) {
      error_ = errno;
      return;
    }
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) {
        error_ = errno;
        fd_.reset();
        return;
      }
    }
  }
  bool held() const { return fd_.valid(); }
  int error() const { return error_; }

 private:
  UniqueFd fd_;  // closing it releases the lock; the lock file itself stays
  int error_ = 0;
};

}  // namespace

std::filesystem::path registryFilePath() { return files::configHome() / "velmora" / "registry.reg"; }

RegistrySnapshot loadRegistry() {
  RegistrySnapshot snapshot;
  std::string text;
  if (const int error = readWholeFile(registryFilePath(), text); error != 0) {
    snapshot.status = readStatusFromErrno(error);
    return snapshot;
  }
  snapshot.parsed = parseRegistryText(text);
  return snapshot;
}

LONG modifyRegistry(const RegistryChange& change) {
  const std::filesystem::path file = registryFilePath();
  const std::filesystem::path folder = file.parent_path();

  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return statusFromErrno(ec.value());

  ExclusiveLock lock(file.string() + ".lock");
  if (!lock.held()) return statusFromErrno(lock.error());
  removeStaleTemporaries(folder);

  std::string original;
  // An unreadable file is never replaced: that would throw away what it holds.
  if (const int error = readWholeFile(file, original); error != 0) return readStatusFromErrno(error);
  ParsedRegistry parsed = parseRegistryText(original);

  bool changed = false;
  const LONG status = change(parsed.tree, changed);
  if (status != ERROR_SUCCESS || !changed) return status;

  mode_t mode = 0600;
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) mode = st.st_mode & 07777;

  if (parsed.damaged()) {
    if (const LONG copied = copyDamagedAside(file, original, mode); copied != ERROR_SUCCESS) return copied;
  }
  const std::filesystem::path temporary = folder / (kTempPrefix + std::to_string(::getpid()));
  return statusFromErrno(files::replaceFileAtomically(file, temporary, formatRegistryText(parsed.tree), mode));
}

}  // namespace platform::registry
