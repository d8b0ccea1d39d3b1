/*
 * Reads pictures and file names from the clipboard or from drop data, and reads byte and picture
 * resources from Qt resource paths under a module root. Clipboard functions return empty results
 * while no QGuiApplication exists. pictureResource goes through dataResource, which opens
 * root/folder/id.
 */
#include "platform/transfer/Transfer.h"

#include "platform/picture/StdPicture.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace platform {
namespace {

std::vector<std::string> localFiles(const QList<QUrl>& urls) {
  std::vector<std::string> names;
  // Non-local URLs, such as web links, are skipped instead of failing the whole list.
  for (const QUrl& url : urls)
    if (url.isLocalFile()) names.push_back(url.toLocalFile().toStdString());
  return names;
}

}  // namespace

// The names desktop programs offer metafiles under on the clipboard.
const char* const kMetafileMimeTypes[] = {"image/x-emf", "image/emf", "image/x-wmf", "image/wmf",
                                          "application/x-qt-windows-mime;value=\"CF_ENHMETAFILE\"",
                                          "application/x-qt-windows-mime;value=\"CF_METAFILEPICT\""};

Picture clipboardPicture() {
  // qGuiApp is null until the application object exists, and no clipboard can be reached before
  // then.
  if (!qGuiApp) return nullptr;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return nullptr;
  // A metafile is taken as the drawing it is, before any bitmap of it.
  for (const char* type : kMetafileMimeTypes) {
    if (!data->hasFormat(QString::fromLatin1(type))) continue;
    const QByteArray bytes = data->data(QString::fromLatin1(type));
    // A metafile whose bytes fromMetafile rejects falls through to the next type in the list, and
    // after the last one to the image.
    if (Picture picture = StdPicture::fromMetafile(std::vector<std::uint8_t>(bytes.begin(), bytes.end())))
      return picture;
  }
  if (!data->hasImage()) return nullptr;
  return StdPicture::fromImage(qvariant_cast<QImage>(data->imageData()), PictureType::Bitmap);
}

std::optional<std::vector<std::string>> clipboardFileNames() {
  // nullopt means no clipboard could be read; an empty list means the clipboard holds no URLs.
  if (!qGuiApp) return std::nullopt;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasUrls()) return std::vector<std::string>{};
  return localFiles(data->urls());
}

std::vector<std::string> fileNamesOf(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  return localFiles(data->urls());
}

namespace {
QString resourcePath(const ResourceModule& module, const std::string& folder, const std::string& id) {
  return QString::fromStdString(module.root + "/" + folder + "/" + id);
}
}  // namespace

std::optional<std::vector<std::uint8_t>> dataResource(const ResourceModule& module, const std::string& type,
                                                     const std::string& id) {
  // Only resources are read here, never a file of the file system.
  if (module.root.empty() || module.root.front() != ':' || type.empty() || id.empty()) return std::nullopt;
  QFile file(resourcePath(module, type, id));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

Picture pictureResource(const ResourceModule& module, PictureResourceKind kind, const std::string& id) {
  static const char* const kFolders[] = {"BITMAP", "ICON", "CURSOR"};
  const int index = static_cast<int>(kind);
  // The enum's integer value picks the folder; any value outside 0 to 2 yields no picture.
  if (index < 0 || index > 2) return nullptr;
  auto bytes = dataResource(module, kFolders[index], id);
  if (!bytes) return nullptr;
  // The program's own resources, in whatever format they were built with.
  Picture picture = loadPictureOfAnyFormat(*bytes);
  // Icon and cursor resources that decode to another picture type are rebuilt as icons, with the
  // cursor flag set for cursors; bitmaps are returned as loaded.
  if (picture && kind != PictureResourceKind::Bitmap && picture->type() != PictureType::Icon)
    return StdPicture::fromImage(picture->image(), PictureType::Icon, {}, kind == PictureResourceKind::Cursor);
  return picture;
}

}  // namespace platform
