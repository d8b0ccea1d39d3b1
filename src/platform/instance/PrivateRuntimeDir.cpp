#include "platform/instance/PrivateRuntimeDir.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

}  // namespace

std::optional<QString> privateRuntimeDirectory(const QString& name, QString* whyNot) {
  if (const auto runtime = usableRuntimeDir()) return ensurePrivate(*runtime + QLatin1Char('/') + name, whyNot);
  const char* tmp = std::getenv("TMPDIR");
  const QString base = tmp && tmp[0] == '/' ? QFile::decodeName(tmp) : QStringLiteral("/tmp");
  return ensurePrivate(base + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(getuid()), whyNot);
}

}  // namespace platform
