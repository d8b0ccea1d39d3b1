#include "platform/picture/StdPicture.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <atomic>
#include <cmath>

namespace platform {
namespace {

std::uintptr_t nextHandle() {
  static std::atomic<std::uintptr_t> counter{0x1000};
  return counter.fetch_add(4);
}

}  // namespace

int himetricFromPixels(int pixels) { return static_cast<int>(std::lround(pixels * 2540.0 / 96.0)); }
int pixelsFromHimetric(int himetric) { return static_cast<int>(std::lround(himetric * 96.0 / 2540.0)); }

Picture StdPicture::fromImage(const QImage& image, PictureType type, QPoint hotSpot) {
  if (image.isNull() || type == PictureType::None) return nullptr;
  auto picture = std::shared_ptr<StdPicture>(new StdPicture);
  picture->type_ = type;
  picture->image_ = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  picture->hotSpot_ = hotSpot;
  picture->handle_ = nextHandle();
  return picture;
}

Picture StdPicture::fromData(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QByteArray format = reader.format();
  QImage image = reader.read();
  if (image.isNull()) return nullptr;
  const bool iconLike = format == "ico" || format == "cur";
  QPoint hotSpot;
  // A cursor file's directory entry carries the hot spot in the fields an
  // icon uses for planes and bit count.
  if (format == "cur" && bytes.size() >= 14)
    hotSpot = QPoint(static_cast<unsigned char>(bytes[10]) | (static_cast<unsigned char>(bytes[11]) << 8),
                     static_cast<unsigned char>(bytes[12]) | (static_cast<unsigned char>(bytes[13]) << 8));
  return fromImage(image, iconLike ? PictureType::Icon : PictureType::Bitmap, hotSpot);
}

Picture StdPicture::fromFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  return fromData(file.readAll());
}

int StdPicture::widthHimetric() const { return himetricFromPixels(image_.width()); }
int StdPicture::heightHimetric() const { return himetricFromPixels(image_.height()); }

}  // namespace platform
