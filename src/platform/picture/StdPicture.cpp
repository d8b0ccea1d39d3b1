/*
 * Builds the picture objects behind PictureAccess from decoded images, system handles, metafile
 * bytes, raw data or files. Each picture keeps a premultiplied ARGB32 image for drawing and an
 * owned handle. fromImage creates a bitmap or icon handle from the image. fromHandle decodes an
 * existing handle into the image and adopts it. fromMetafile renders the metafile at its header's
 * pixel size and creates a metafile handle from the same bytes. fromData recognises metafiles,
 * reads other data within the pixel budget and types it Icon for ICO/CUR, Bitmap otherwise. The
 * HIMETRIC size is derived from pixels at 96 dpi, except for metafiles, which keep their header's
 * size.
 */
#include "platform/picture/StdPicture.h"

#include "platform/picture/ImageReading.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include "platform/metafile/MetafilePlayer.h"

#include <cmath>
#include <cstring>

namespace platform {
namespace {

// Straight (not premultiplied) BGRA bytes of an image, rows top-down.
std::vector<std::uint8_t> straightBgra(const QImage& image) {
  // ARGB32 words are stored as B, G, R, A bytes on a little-endian machine, which is the byte
  // order the handles take.
  const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(straight.width()) * straight.height() * 4);
  const std::size_t rowBytes = static_cast<std::size_t>(straight.width()) * 4;
  for (int y = 0; y < straight.height(); ++y)
    std::memcpy(bytes.data() + rowBytes * y, straight.constScanLine(y), rowBytes);
  return bytes;
}

GdiHandle bitmapHandleFor(const QImage& image) {
  BitmapBits bits;
  bits.width = image.width();
  bits.height = image.height();
  // Pictures without an alpha channel come from 24-bit (or smaller) sources.
  bits.bitsPerPixel = image.hasAlphaChannel() ? 32 : 24;
  bits.bgra = straightBgra(image);
  return createBitmap(std::move(bits));
}

GdiHandle iconHandleFor(const QImage& image, QPoint hotSpot, bool cursor) {
  IconParts parts;
  parts.isIcon = !cursor;
  parts.hotX = hotSpot.x();
  parts.hotY = hotSpot.y();
  BitmapBits color;
  color.width = image.width();
  color.height = image.height();
  color.bgra = straightBgra(image);
  parts.maskWidth = color.width;
  parts.maskHeight = color.height;
  // The mask has one byte per pixel: 1 where the alpha is 0 (transparent), else 0, so alpha 0
  // gives 1 and alpha 128 gives 0.
  parts.mask.resize(static_cast<std::size_t>(color.width) * color.height);
  for (std::size_t i = 0; i < parts.mask.size(); ++i) parts.mask[i] = color.bgra[i * 4 + 3] == 0 ? 1 : 0;
  parts.color = std::move(color);
  return createIcon(std::move(parts));
}

QImage imageFromBits(const BitmapBits& bits, bool keepAlpha) {
  // With keepAlpha false, RGB32 ignores the stored alpha byte and the image is opaque.
  QImage image(bits.width, bits.height, keepAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const std::size_t rowBytes = static_cast<std::size_t>(bits.width) * 4;
  for (int y = 0; y < bits.height; ++y) std::memcpy(image.scanLine(y), bits.bgra.data() + rowBytes * y, rowBytes);
  return image;
}

// An icon as it looks when drawn: the alpha channel where the colour bitmap
// has one, else the mask; a monochrome icon's XOR half gives black or white.
QImage imageFromIcon(const IconParts& parts) {
  if (parts.color) {
    const BitmapBits& color = *parts.color;
    bool anyAlpha = false;
    // Scans every fourth byte, starting at the first alpha byte; a colour bitmap whose alpha bytes
    // are all 0 takes its transparency from the mask instead.
    for (std::size_t i = 3; i < color.bgra.size(); i += 4) anyAlpha = anyAlpha || color.bgra[i] != 0;
    QImage image = imageFromBits(color, true);
    if (!anyAlpha)
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          // Pixels outside the mask's size count as unmasked and come out opaque.
          const bool masked = y < parts.maskHeight && x < parts.maskWidth &&
                              parts.mask[static_cast<std::size_t>(y) * parts.maskWidth + x] != 0;
          const QRgb rgb = image.pixel(x, y);
          image.setPixel(x, y, masked ? qRgba(0, 0, 0, 0) : (rgb | 0xFF000000u));
        }
    return image;
  }
  // A monochrome icon's mask holds the AND half above the XOR half, so a 32x64 mask gives a 32x32
  // image.
  const int height = parts.maskHeight / 2;
  QImage image(parts.maskWidth, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < parts.maskWidth; ++x) {
      const bool andBit = parts.mask[static_cast<std::size_t>(y) * parts.maskWidth + x] != 0;
      const bool xorBit = parts.mask[static_cast<std::size_t>(y + height) * parts.maskWidth + x] != 0;
      // A set AND bit gives transparency whatever the XOR bit; otherwise the XOR bit picks white
      // or black.
      image.setPixel(x, y, andBit ? qRgba(0, 0, 0, 0) : (xorBit ? qRgb(255, 255, 255) : qRgb(0, 0, 0)));
    }
  return image;
}

QImage drawnMetafile(const std::vector<std::uint8_t>& bytes, int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  // A null image (zero size or failed allocation) is returned undrawn, and fromMetafile then gives
  // nullptr.
  if (image.isNull()) return image;
  image.fill(Qt::transparent);
  QPainter painter(&image);
  metafile::playMetafile(bytes, painter, QRectF(0, 0, width, height));
  return image;
}

}  // namespace

// 2540 HIMETRIC units per inch at 96 pixels per inch: 100 px is 2645.83, which rounds to 2646.
int himetricFromPixels(int pixels) { return static_cast<int>(std::lround(pixels * 2540.0 / 96.0)); }
// The inverse: 2646 HIMETRIC is 100.01 px, which rounds to 100.
int pixelsFromHimetric(int himetric) { return static_cast<int>(std::lround(himetric * 96.0 / 2540.0)); }

Picture StdPicture::fromImage(const QImage& image, PictureType type, QPoint hotSpot, bool cursor) {
  if (image.isNull() || type == PictureType::None) return nullptr;
  auto picture = std::shared_ptr<StdPicture>(new StdPicture);
  picture->type_ = type;
  // The stored image is premultiplied, but the handle below is made from the caller's image, which
  // straightBgra converts to straight colours.
  picture->image_ = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  picture->hotSpot_ = hotSpot;
  // Only Icon gets an icon handle (a cursor when cursor is true); every other type gets a bitmap
  // handle.
  picture->handle_.reset(type == PictureType::Icon ? iconHandleFor(image, hotSpot, cursor)
                                                   : bitmapHandleFor(image));
  // If the handle cannot be created, the result is nullptr and the half-built picture is released
  // by its shared_ptr.
  if (!picture->handle_.get()) return nullptr;
  return picture;
}

Picture StdPicture::fromHandle(GdiHandle handle, PictureType type) {
  // The handle's kind must match type: an enhanced metafile handle with PictureType::Metafile
  // gives nullptr, and the caller keeps the handle.
  if (auto metafile = metafileBits(handle)) {
    if (type != (metafile->enhanced ? PictureType::EnhMetafile : PictureType::Metafile)) return nullptr;
    Picture picture = fromMetafile(metafile->bytes);
    if (!picture) return nullptr;
    // The picture owns the caller's handle now, not a copy of its own.
    auto owned = std::const_pointer_cast<StdPicture>(picture);
    // The reset replaces the metafile handle fromMetafile created with the caller's.
    owned->handle_.reset(handle);
    return picture;
  }
  QImage image;
  QPoint hotSpot;
  if (auto bits = bitmapBits(handle)) {
    // Only 32-bit bitmaps keep their alpha; smaller depths are read as opaque.
    image = imageFromBits(*bits, bits->bitsPerPixel == 32);
  } else if (auto parts = iconInfo(handle)) {
    image = imageFromIcon(*parts);
    hotSpot = QPoint(parts->hotX, parts->hotY);
  }
  // On this failure the handle is not adopted and stays the caller's.
  if (image.isNull() || type == PictureType::None) return nullptr;
  auto picture = std::shared_ptr<StdPicture>(new StdPicture);
  picture->type_ = type;
  picture->image_ = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  picture->hotSpot_ = hotSpot;
  // The caller's handle is adopted as is; unlike fromImage, no new handle is made.
  picture->handle_.reset(handle);
  return picture;
}

Picture StdPicture::fromMetafile(std::vector<std::uint8_t> bytes) {
  // The header gives the kind and the HIMETRIC size; the pixel size comes from it through the
  // metafile helpers.
  const auto info = metafile::readMetafileInfo(bytes);
  if (!info) return nullptr;
  const bool enhanced = info->kind == metafile::MetafileKind::Emf;
  auto picture = std::shared_ptr<StdPicture>(new StdPicture);
  picture->type_ = enhanced ? PictureType::EnhMetafile : PictureType::Metafile;
  picture->widthHimetric_ = info->widthHimetric;
  picture->heightHimetric_ = info->heightHimetric;
  picture->image_ = drawnMetafile(bytes, metafile::metafilePixelWidth(*info), metafile::metafilePixelHeight(*info));
  if (picture->image_.isNull()) return nullptr;
  // The handle is made from bytes before they are moved into metafile_ below; swapping the two
  // steps would hand it an emptied vector.
  picture->handle_.reset(createMetafile(MetafileBits{enhanced, bytes}));
  if (!picture->handle_.get()) return nullptr;
  picture->metafile_ = std::move(bytes);
  return picture;
}

Picture StdPicture::fromData(const QByteArray& bytes) {
  if (metafile::readMetafileInfo(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                           static_cast<std::size_t>(bytes.size())))) {
    return fromMetafile(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  QByteArray format = namePlainImageFormat(reader);
  // A format the signature does not name is left to the reader's plugins to guess.
  if (format.isEmpty()) format = reader.format();
  QImage image = readImageWithinBudget(reader);
  if (image.isNull()) return nullptr;
  const bool iconLike = format == "ico" || format == "cur";
  // Bytes 10 to 13 are the first directory entry's planes and bit-count fields, read
  // little-endian: 05 00 07 00 gives the hot spot (5, 7).
  QPoint hotSpot;
  // A cursor file's directory entry carries the hot spot in the fields an
  // icon uses for planes and bit count.
  if (format == "cur" && bytes.size() >= 14)
    hotSpot = QPoint(static_cast<unsigned char>(bytes[10]) | (static_cast<unsigned char>(bytes[11]) << 8),
                     static_cast<unsigned char>(bytes[12]) | (static_cast<unsigned char>(bytes[13]) << 8));
  // Cursor data yields an icon handle marked as a cursor.
  return fromImage(image, iconLike ? PictureType::Icon : PictureType::Bitmap, hotSpot, format == "cur");
}

Picture StdPicture::fromFile(const QString& path) {
  QFile file(path);
  // A file that cannot be opened gives nullptr; otherwise the whole file is read into memory
  // before decoding.
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  return fromData(file.readAll());
}

// A metafile reports its header's size; every other picture converts its image's pixel size.
int StdPicture::widthHimetric() const { return isMetafile() ? widthHimetric_ : himetricFromPixels(image_.width()); }
int StdPicture::heightHimetric() const { return isMetafile() ? heightHimetric_ : himetricFromPixels(image_.height()); }

}  // namespace platform
