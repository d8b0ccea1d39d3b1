/*
 * Converts picture properties to and from the bytes a property set stores. Absent or empty bytes
 * give no picture, and a missing, imageless or unwritable picture gives empty bytes.
 */
#include "controls/caption/CaptionPictureBytes.h"

#include <QBuffer>
#include <QImageWriter>

namespace controls {

platform::Picture pictureFromBytes(const std::optional<QByteArray>& bytes) {
  if (!bytes || bytes->isEmpty()) return nullptr;
  return platform::StdPicture::fromData(*bytes);
}

QByteArray bytesFromPicture(const platform::Picture& picture) {
  if (!picture || picture->image().isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(picture->image())) return {};
  return bytes;
}

}  // namespace controls
