// Fuzzes the metafile player: any bytes are read as a Windows or enhanced
// metafile and played onto a small image (the first byte picks the target
// size, so scaling is exercised too).
#include "platform/metafile/MetafilePlayer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

// The font configuration library keeps its caches until the process ends;
// the application is never torn down here, so they are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Text needs the font database, which needs a GUI application.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication* app = new QGuiApplication(*argc, *argv);
  (void)app;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int side = 16 + (data[0] & 0x3F);
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    platform::metafile::playMetafile(std::span(data + 1, size - 1), painter, QRectF(0, 0, side, side));
  }
  volatile std::uint8_t sink = 0;
  for (int y = 0; y < side; y += 7) sink = static_cast<std::uint8_t>(sink ^ image.constScanLine(y)[0]);
  return 0;
}
