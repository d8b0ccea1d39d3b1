// Pictures and controls for the alpha image tests.
#pragma once

#include "controls/alphaimage/aicAlphaImage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace alphaimagetest {

// A PNG of the given size: opaque colour, or with a transparent frame of
// `border` pixels around an opaque middle.
inline std::vector<std::uint8_t> pngBytes(int w, int h, QRgb colour = 0xFF3060C0, int border = 0) {
  // Opaque pictures are saved without an alpha channel, as a photo would be.
  QImage image(w, h, border > 0 || qAlpha(colour) < 255 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  image.fill(colour);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (x < border || y < border || x >= w - border || y >= h - border) image.setPixel(x, y, 0x00000000);
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

// A shown form for controls whose test needs no form of its own: the host
// delivers resize events at once only to visible controls.
QWidget* sharedForm();

// A control of w x h pixels at run time with Props 5 (as first placed), on
// parent or on the shared form.
inline std::unique_ptr<controls::aicAlphaImage> makeControl(int w, int h, QWidget* parent = nullptr,
                                                            bool userMode = true) {
  auto c = std::make_unique<controls::aicAlphaImage>(parent ? parent : sharedForm());
  c->show();
  c->setUserMode(userMode);
  c->resize(w, h);
  c->InitProperties();
  return c;
}

inline bool pumpUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    if (done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return done();
}

// The control as a paint of its whole area draws it, as a top-down ARGB image.
QImage paintedImage(controls::aicAlphaImage& c);

}  // namespace alphaimagetest
