#include "platform/registry/RegistryFile.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/ConfigHome.h"
#include "platform/files/UniqueFd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ctime>
#include <string>
#include <system_error>

namespace platform::registry {
namespace {

using files::UniqueFd;

// Temporary files are named after the file they replace: "registry.reg.tmp-<pid>".
constexpr const char* kTempInfix = ".tmp-";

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

// Where a file's identity and last change are kept: the same inode with the
// same size and times (to the nanosecond) is taken as the same content.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static FileIdentity of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }
  bool operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

// One read of the registry file. A missing file reads as empty; a file over
// the size limit is not read at all (its descriptor is kept for copying).
struct FileRead {
  int error = 0;  // errno of a failed open or read
  UniqueFd fd;
  bool exists = false;
  bool tooLarge = false;
  bool contentRead = false;
  std::string text;
  FileIdentity identity;
  bool stable = false;  // nothing changed the file while it was read
};

// Opens the file and takes its identity; the content is read by
// readContent. A missing file is not an error.
FileRead openRegistryFile(const std::filesystem::path& path) {
  FileRead file;
  file.fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.fd.valid()) {
    file.error = errno == ENOENT ? 0 : errno;
    return file;
  }
  file.exists = true;
  struct stat st {};
  if (::fstat(file.fd.get(), &st) != 0) {
    file.error = errno;
    return file;
  }
  file.identity = FileIdentity::of(st);
  file.tooLarge = static_cast<std::uint64_t>(st.st_size) > kMaxRegistryFileBytes;
  return file;
}

void readContent(FileRead& file) {
  if (!file.exists || file.error != 0 || file.tooLarge || file.contentRead) return;
  file.contentRead = true;
  // Reads at most one byte past the limit: the file may grow while we read.
  file.text.reserve(static_cast<std::size_t>(file.identity.size));
  char buf[65536];
  while (file.text.size() <= kMaxRegistryFileBytes) {
    const std::size_t want = std::min(sizeof buf, kMaxRegistryFileBytes + 1 - file.text.size());
    const ssize_t n = ::read(file.fd.get(), buf, want);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      file.error = errno;
      return;
    }
    file.text.append(buf, static_cast<std::size_t>(n));
  }
  if (file.text.size() > kMaxRegistryFileBytes) {
    file.tooLarge = true;
    file.text.clear();
    return;
  }
  struct stat after {};
  file.stable = ::fstat(file.fd.get(), &after) == 0 && FileIdentity::of(after) == file.identity;
}

FileRead readRegistryFile(const std::filesystem::path& path) {
  FileRead file = openRegistryFile(path);
  readContent(file);
  return file;
}

ParsedRegistry parseFileRead(const FileRead& file) {
  if (!file.tooLarge) return parseRegistryText(file.text);
  ParsedRegistry parsed;
  parsed.tooLarge = true;
  return parsed;
}

// The last file parsed, so the several calls one setting read makes (open,
// query, close) and a tool's several steps parse it once. A hit needs the same
// path and the same identity and modification (device, inode, size, change
// and modification times to the nanosecond). Timestamps advance in ticks
// (a few milliseconds, up to seconds on some file systems) and a replaced
// file's inode number can be handed to the next replacement, so a file that
// was modified shortly before it was cached could be followed by another
// write with the very same identity; for such a file a hit also needs the
// same bytes (a read, but not the parse that grows with the file).
class ParsedFileCache {
 public:
  // The cached result when it surely is this file's; file.text is read here
  // when the bytes must be compared.
  std::shared_ptr<const ParsedRegistry> find(const std::string& path, FileRead& file) {
    std::lock_guard guard(mutex_);
    if (!parsed_ || path != path_ || !(file.identity == identity_)) return nullptr;
    if (!compareBytes_) return parsed_;
    readContent(file);
    return file.error == 0 && !file.tooLarge && file.text == text_ ? parsed_ : nullptr;
  }
  void keep(const std::string& path, const FileRead& file, std::shared_ptr<const ParsedRegistry> parsed) {
    std::lock_guard guard(mutex_);
    path_ = path;
    identity_ = file.identity;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    compareBytes_ = now.tv_sec - file.identity.modified.tv_sec < kTimestampTickSeconds ||
                    now.tv_sec - file.identity.changed.tv_sec < kTimestampTickSeconds;
    text_ = compareBytes_ ? file.text : std::string();
    parsed_ = std::move(parsed);
  }

 private:
  // Coarser than any tick of the file systems a home folder is kept on
  // (FAT's 2 s included), plus a second for clocks that disagree.
  static constexpr time_t kTimestampTickSeconds = 3;

  std::mutex mutex_;
  std::string path_;
  FileIdentity identity_;
  bool compareBytes_ = false;
  std::string text_;
  std::shared_ptr<const ParsedRegistry> parsed_;
};

ParsedFileCache& parsedFileCache() {
  static ParsedFileCache cache;
  return cache;
}

// Follows a chain of symbolic links from path to the file they end at (which
// need not exist yet), so a replacement goes to the link's target and the
// link stays. A relative link is relative to the folder the link is in.
// Only the user's own links are followed, and none by root: root run with a
// user's HOME (sudo -E) would otherwise replace whatever file that user's
// link names, as would anyone whose folder holds another user's link.
// Returns 0 or an errno (ELOOP for a chain that does not end, EPERM for a
// link not followed, which refused then names).
int resolveLinks(const std::filesystem::path& path, std::filesystem::path& resolved,
                 std::filesystem::path& refused) {
  constexpr int kMaxLinks = 40;  // the kernel's own limit for one lookup
  resolved = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st {};
    if (::lstat(resolved.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(st.st_mode)) return 0;
    if (::geteuid() == 0 || st.st_uid != ::geteuid()) {
      refused = resolved;
      return EPERM;
    }
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(resolved, ec);
    if (ec) return ec.value();
    resolved = target.is_absolute() ? target : resolved.parent_path() / target;
  }
  return ELOOP;
}

// Temporary files exist only while their writer holds the lock, so any found
// while we hold it were left by a writer that died.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& prefix) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) std::filesystem::remove(entry.path(), ec);
  }
}

// Keeps the damaged original next to the file under a name not used before:
// its bytes, or for a file too large to have been read, the content of the
// still open original.
LONG copyDamagedAside(const std::filesystem::path& file, const FileRead& original, mode_t mode) {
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
    const int error = original.tooLarge ? files::copyToNewFile(original.fd.get(), copy, mode)
                                        : files::writeNewFile(copy, original.text, mode);
    if (error != 0) return statusFromErrno(error);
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
  const std::filesystem::path path = registryFilePath();
  FileRead file = openRegistryFile(path);
  if (file.error == 0 && file.exists) {
    if (auto cached = parsedFileCache().find(path.string(), file)) {
      snapshot.parsed = std::move(cached);
      return snapshot;
    }
    readContent(file);
  }
  if (file.error != 0) {
    snapshot.status = readStatusFromErrno(file.error);
    snapshot.parsed = std::make_shared<const ParsedRegistry>();
    return snapshot;
  }
  auto parsed = std::make_shared<const ParsedRegistry>(parseFileRead(file));
  if (file.exists && file.stable) parsedFileCache().keep(path.string(), file, parsed);
  snapshot.parsed = std::move(parsed);
  return snapshot;
}

LONG modifyRegistry(const RegistryChange& change) {
  const std::filesystem::path file = registryFilePath();
  const std::filesystem::path folder = file.parent_path();

  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return statusFromErrno(ec.value());

  // The lock stays beside the path every process of this user opens, link
  // or not, so all of them still take the same lock.
  ExclusiveLock lock(file.string() + ".lock");
  if (!lock.held()) return statusFromErrno(lock.error());

  std::filesystem::path target;
  std::filesystem::path refusedLink;
  if (const int error = resolveLinks(file, target, refusedLink); error != 0) {
    if (!refusedLink.empty()) {
      // The status alone ("access denied") would not tell the user why.
      std::fprintf(stderr,
                   ::geteuid() == 0 ? "velmora: the settings were not changed: %s is a symbolic link, and links "
                                      "are not followed when running as root\n"
                                    : "velmora: the settings were not changed: %s is a symbolic link that "
                                      "belongs to another user\n",
                   refusedLink.c_str());
    }
    return readStatusFromErrno(error);
  }
  const std::filesystem::path targetFolder = target.parent_path();
  const std::string temporaryPrefix = target.filename().string() + kTempInfix;
  removeStaleTemporaries(targetFolder, temporaryPrefix);

  // An unreadable file is never replaced: that would throw away what it holds.
  const FileRead original = readRegistryFile(target);
  if (original.error != 0) return readStatusFromErrno(original.error);
  ParsedRegistry parsed = parseFileRead(original);

  bool changed = false;
  const LONG status = change(parsed.tree, changed);
  if (status != ERROR_SUCCESS || !changed) return status;

  // Never write what the next read would refuse.
  const std::string text = formatRegistryText(parsed.tree);
  if (text.size() > kMaxRegistryFileBytes) return ERROR_FILE_TOO_LARGE;

  mode_t mode = 0600;
  struct stat st {};
  if (original.exists && ::fstat(original.fd.get(), &st) == 0) mode = st.st_mode & 07777;

  if (parsed.damaged() && original.exists) {
    if (const LONG copied = copyDamagedAside(file, original, mode); copied != ERROR_SUCCESS) return copied;
  }
  const std::filesystem::path temporary = targetFolder / (temporaryPrefix + std::to_string(::getpid()));
  return statusFromErrno(files::replaceFileAtomically(target, temporary, text, mode));
}

}  // namespace platform::registry
