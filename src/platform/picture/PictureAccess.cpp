/*
 * Gives callers the platform picture without Qt types, as a thin layer over StdPicture.
 * loadPicture sends metafile bytes to StdPicture::fromMetafile and otherwise admits only the
 * bitmap, GIF, JPEG, icon and cursor formats before StdPicture::fromData decodes them. The
 * accessors answer None or 0 for a null picture. copyPicturePixels and renderPicture exchange
 * bottom-up BGRA buffers with QImage's top-down rows by flipping the row index on the way in and
 * out. renderPicture draws through one of three paths: metafiles are played onto a transparent
 * scratch image, bitmaps are copied opaque, and icons are blended.
 */
#include "platform/picture/PictureAccess.h"

#include "platform/picture/StdPicture.h"
#include "platform/picture/ImageReading.h"
#include "platform/metafile/MetafilePlayer.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <cstring>

namespace platform {

namespace {

// The QByteArray constructor taking a pointer and a size copies the bytes, so the result does not
// depend on the span's lifetime.
QByteArray byteArrayOf(std::span<const std::uint8_t> bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The formats the system's picture loader reads: bitmaps, GIF, JPEG, icons
// and cursors (metafiles are recognised before this test). Qt reads
// more (PNG, TIFF, WebP, ...), but data in those formats must go on to the
// graphics library, which keeps its alpha channel; taken here, it would come
// back as an opaque bitmap.
bool pictureLoaderReads(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  // A buffer that cannot be opened counts as a format the loader does not read.
  if (!buffer.open(QIODevice::ReadOnly)) return false;
  QImageReader reader(&buffer);
  QByteArray format = namePlainImageFormat(reader);
  // An empty name from the signature check falls back to Qt's guess over the device, which asks
  // the image plugins.
  if (format.isEmpty()) format = QImageReader::imageFormat(&buffer);
  // Both "jpeg" and "jpg" are accepted, since either name can come back for JPEG data.
  return format == "bmp" || format == "gif" || format == "jpeg" || format == "jpg" || format == "ico" ||
         format == "cur";
}

}  // namespace

Picture loadPicture(std::span<const std::uint8_t> bytes) {
  // Empty input returns nullptr without touching any reader.
  if (bytes.empty()) return nullptr;
  // Metafiles are tested first because Qt's image readers do not know them; the bytes are copied
  // into the picture's own vector.
  if (metafile::readMetafileInfo(bytes)) return StdPicture::fromMetafile({bytes.begin(), bytes.end()});
  const QByteArray data = byteArrayOf(bytes);
  // PNG and any other format Qt reads stop here with nullptr.
  if (!pictureLoaderReads(data)) return nullptr;
  return StdPicture::fromData(data);
}

// No format filter, though fromData still recognises metafiles on its own.
Picture loadPictureOfAnyFormat(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return nullptr;
  return StdPicture::fromData(byteArrayOf(bytes));
}

PictureType pictureType(const Picture& picture) { return picture ? picture->type() : PictureType::None; }
int pictureWidthHimetric(const Picture& picture) { return picture ? picture->widthHimetric() : 0; }
int pictureHeightHimetric(const Picture& picture) { return picture ? picture->heightHimetric() : 0; }
GdiHandle pictureHandle(const Picture& picture) { return picture ? picture->handle() : 0; }

int pictureWidthPixels(const Picture& picture) { return picture ? picture->widthPixels() : 0; }
int pictureHeightPixels(const Picture& picture) { return picture ? picture->heightPixels() : 0; }

// A null picture or a buffer of the wrong size returns false and leaves the buffer untouched.
bool copyPicturePixels(const Picture& picture, std::span<std::uint8_t> bottomUpBgra) {
  if (!picture) return false;
  const QImage& image = picture->image();
  const std::size_t rowBytes = static_cast<std::size_t>(image.width()) * 4;
  // The size must match exactly: a 3x2 picture needs 3*4*2 = 24 bytes, no more and no less.
  if (bottomUpBgra.size() != rowBytes * static_cast<std::size_t>(image.height())) return false;
  // Image row y lands at buffer row height-1-y; with height 2, the top row goes to offset
  // rowBytes.
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(bottomUpBgra.data() + rowBytes * (image.height() - 1 - y), image.constScanLine(y), rowBytes);
  return true;
}

Picture pictureFromHandle(GdiHandle handle, PictureType type) { return StdPicture::fromHandle(handle, type); }

bool renderPicture(const Picture& picture, std::span<std::uint8_t> bottomUpBgra, int width, int height) {
  // A larger buffer is accepted; only its first width*height*4 bytes are read and written.
  if (!picture || width <= 0 || height <= 0 ||
      bottomUpBgra.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    return false;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  if (picture->isMetafile()) {
    QImage drawn(width, height, QImage::Format_ARGB32_Premultiplied);
    if (drawn.isNull()) return false;
    // Starting transparent lets the loop below tell drawn pixels (alpha above 0) from untouched
    // ones.
    drawn.fill(Qt::transparent);
    {
      // The painter sits in its own block, so painting ends before the pixels are read.
      QPainter painter(&drawn);
      metafile::playMetafile(picture->metafileBytes(), painter, QRectF(0, 0, width, height));
    }
    for (int y = 0; y < height; ++y) {
      const auto* source = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
      std::uint8_t* target = bottomUpBgra.data() + rowBytes * (height - 1 - y);
      for (int x = 0; x < width; ++x) {
        // Pixels the metafile did not draw are skipped and keep whatever the buffer held.
        if (qAlpha(source[x]) == 0) continue;
        // The colour is unpremultiplied before its alpha byte is written as 0.
        const QRgb color = qUnpremultiply(source[x]);
        target[x * 4] = static_cast<std::uint8_t>(qBlue(color));
        target[x * 4 + 1] = static_cast<std::uint8_t>(qGreen(color));
        target[x * 4 + 2] = static_cast<std::uint8_t>(qRed(color));
        target[x * 4 + 3] = 0;
      }
    }
    return true;
  }
  // Work top-down in a QImage and flip rows on the way in and out.
  QImage target(width, height, QImage::Format_ARGB32_Premultiplied);
  // The buffer's current contents are loaded first, so an icon can blend over them.
  for (int y = 0; y < height; ++y)
    std::memcpy(target.scanLine(y), bottomUpBgra.data() + rowBytes * (height - 1 - y), rowBytes);
  {
    QPainter painter(&target);
    // No smoothing: scaling picks the nearest source pixel.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (picture->type() == PictureType::Icon) {
      // Icons use the painter's default source-over mode, blending their alpha over the buffer.
      painter.drawImage(QRect(0, 0, width, height), picture->image());
    } else {
      // A bitmap is copied, not blended: its stored colours (from its GDI
      // bitmap, so not rounded through premultiplication) land with alpha 255.
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      QImage opaque;
      // The bitmap handle's own bits are used when available; otherwise the premultiplied image is
      // converted back to straight ARGB.
      if (const auto bits = bitmapBits(picture->handle())) {
        opaque = QImage(bits->width, bits->height, QImage::Format_RGB32);
        const std::size_t sourceRow = static_cast<std::size_t>(bits->width) * 4;
        for (int y = 0; y < bits->height; ++y)
          std::memcpy(opaque.scanLine(y), bits->bgra.data() + sourceRow * y, sourceRow);
      } else {
        opaque = picture->image().convertToFormat(QImage::Format_ARGB32);
      }
      // Every pixel is forced to alpha 255, since the copied handle bytes or the fallback image
      // may hold any alpha, and Source mode would write it as is.
      for (int y = 0; y < opaque.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(opaque.scanLine(y));
        for (int x = 0; x < opaque.width(); ++x) row[x] |= 0xFF000000u;
      }
      painter.drawImage(QRect(0, 0, width, height), opaque);
    }
  }
  // The drawn image goes back into the buffer with its rows flipped again.
  for (int y = 0; y < height; ++y)
    std::memcpy(bottomUpBgra.data() + rowBytes * (height - 1 - y), target.constScanLine(y), rowBytes);
  return true;
}

}  // namespace platform
