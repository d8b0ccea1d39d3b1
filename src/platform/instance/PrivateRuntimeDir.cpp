#include "platform/instance/PrivateRuntimeDir.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The folder, made when missing; a reason when it cannot be used.
std::optional<QString> ensurePrivate(const QString& path, QString* whyNot) {
  const QByteArray native = QFile::encodeName(path);
  if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
    if (whyNot) *whyNot = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return std::nullopt;
  }
  struct stat status {};
  if (lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    if (whyNot) *whyNot = path + QStringLiteral(" is not a folder");
    return std::nullopt;
  }
  if (status.st_uid != getuid()) {
    if (whyNot) *whyNot = path + QStringLiteral(" belongs to another user");
    return std::nullopt;
  }
  if ((status.st_mode & 07777) != 0700 && chmod(native.constData(), 0700) != 0) {
    if (whyNot) *whyNot = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return std::nullopt;
  }
  return path;
}

// XDG_RUNTIME_DIR when it is set, absolute, and this user's own folder.
std::optional<QString> usableRuntimeDir() {
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  if (!value || value[0] != '/') return std::nullopt;
  struct stat status {};
  if (stat(value, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != getuid()) return std::nullopt;
  return QFile::decodeName(value);
}

// The user's cache folder: $XDG_CACHE_HOME when absolute, else ~/.cache,
// with the home from the password database when HOME is not absolute.
QString cacheHome() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') return QFile::decodeName(cache);
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return QFile::decodeName(home) + QStringLiteral("/.cache");
  const passwd* user = getpwuid(getuid());
  return user && user->pw_dir && user->pw_dir[0] == '/' ? QFile::decodeName(user->pw_dir) + QStringLiteral("/.cache")
                                                         : QString();
}

}  // namespace

std::optional<QString> privateRuntimeDirectory(const QString& name, QString* whyNot) {
  if (const auto runtime = usableRuntimeDir()) return ensurePrivate(*runtime + QLatin1Char('/') + name, whyNot);
  // Not a shared folder such as /tmp: there another user could make the
  // folder first, which is then refused and leaves this user unguarded.
  const QString cache = cacheHome();
  if (cache.isEmpty()) {
    if (whyNot) *whyNot = QStringLiteral("no runtime folder (XDG_RUNTIME_DIR) and no home folder");
    return std::nullopt;
  }
  QDir().mkpath(cache);
  return ensurePrivate(cache + QLatin1Char('/') + name + QStringLiteral("-runtime"), whyNot);
}

}  // namespace platform
