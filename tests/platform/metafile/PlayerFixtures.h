// Plays a metafile into a transparent image and reads pixels back.
#pragma once

#include "platform/metafile/MetafilePlayer.h"

#include <QImage>
#include <QPainter>

#include <vector>

namespace metafiletest {

inline QImage play(const std::vector<std::uint8_t>& bytes, int width, int height,
                   platform::metafile::PlayResult* result = nullptr) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  const auto outcome = platform::metafile::playMetafile(bytes, painter, QRectF(0, 0, width, height));
  if (result) *result = outcome;
  return image;
}

// The box around every pixel whose colour is not transparent.
inline QRect drawnBox(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) != 0) box |= QRect(x, y, 1, 1);
  return box;
}

}  // namespace metafiletest
