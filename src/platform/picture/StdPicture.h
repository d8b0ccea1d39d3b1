// The platform picture object: a bitmap, icon or metafile with its kind and
// size, shared by reference the way picture properties are (assigning a
// picture to another control shares the same object). The pixels are kept as
// a premultiplied QImage; the size is also reported in HIMETRIC units
// (0.01 mm), as picture objects report it.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QString>

#include "platform/picture/GdiHandles.h"
#include "platform/picture/PictureAccess.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class StdPicture {
 public:
  // A picture of the given kind over image (converted to premultiplied ARGB).
  // Cursors are icons with a hot spot. The picture creates and owns a GDI
  // bitmap or icon holding the same pixels; handle() names it.
  static Picture fromImage(const QImage& image, PictureType type = PictureType::Bitmap, QPoint hotSpot = {},
                           bool cursor = false);
  // A picture over a bitmap or icon handle of the GDI table, which it owns
  // from now on; nullptr (the handle left alone) when it is neither.
  static Picture fromHandle(GdiHandle handle, PictureType type);
  // Decodes a picture file's bytes with the platform's image readers (BMP,
  // GIF, JPEG, ICO, CUR, PNG, ...); icons and cursors become icon pictures.
  // Metafiles are not read in this build. nullptr when nothing could be read.
  // Metafiles (Windows, placeable or not, and enhanced) become metafile
  // pictures.
  static Picture fromData(const QByteArray& bytes);
  // A metafile picture over a metafile's bytes; nullptr when they are not one.
  static Picture fromMetafile(std::vector<std::uint8_t> bytes);
  static Picture fromFile(const QString& path);

  PictureType type() const { return type_; }
  const QImage& image() const { return image_; }
  QIcon icon() const { return QIcon(QPixmap::fromImage(image_)); }
  QPoint hotSpot() const { return hotSpot_; }
  // For a metafile: its drawing at its own size on a transparent ground.
  int widthPixels() const { return image_.width(); }
  int heightPixels() const { return image_.height(); }
  bool isMetafile() const { return type_ == PictureType::Metafile || type_ == PictureType::EnhMetafile; }
  const std::vector<std::uint8_t>& metafileBytes() const { return metafile_; }
  // Size in HIMETRIC at 96 dots per inch (a metafile's own size).
  int widthHimetric() const;
  int heightHimetric() const;
  // The GDI bitmap or icon behind this picture (non-zero, process-unique).
  GdiHandle handle() const { return handle_.get(); }

 private:
  StdPicture() = default;
  PictureType type_ = PictureType::None;
  QImage image_;
  QPoint hotSpot_;
  OwnedGdiHandle handle_;
  std::vector<std::uint8_t> metafile_;
  int widthHimetric_ = 0;
  int heightHimetric_ = 0;
};

int himetricFromPixels(int pixels);
int pixelsFromHimetric(int himetric);

}  // namespace platform
