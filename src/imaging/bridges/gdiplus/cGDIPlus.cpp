#include "imaging/bridges/gdiplus/cGDIPlus.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "imaging/codecs/png/PngChunkSource.h"
#include "imaging/codecs/png/PngDecoder.h"
#include "imaging/codecs/png/PngStreamLoader.h"
#include "imaging/dib/AlphaAnalysis.h"
#include "imaging/dib/c32bppDIB.h"
#include "imaging/render/GrayScale.h"
#include "platform/gdi/QtView.h"
#include "platform/metafile/MetafileFormat.h"
#include "platform/picture/ImageReading.h"
#include "platform/picture/PictureAccess.h"
#include "platform/picture/PngImageDataEnd.h"

namespace imaging {

namespace {

// A session for one call: the caller's token when it names a live session,
// otherwise (token 0) a private one, ended when the call returns.
class Session {
 public:
  Session(int callerToken, bool checkLibrary) {
    if (callerToken != 0) {
      ok_ = gdiplus::isLive(callerToken);
      return;
    }
    if (checkLibrary && !gdiplus::libraryPresent()) return;
    ok_ = gdiplus::startup(private_);
  }
  ~Session() { gdiplus::shutdown(private_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  int private_ = 0;
};

// Runs the colour matrix over premultiplied pixels the way the library does:
// on straight colour in 0..1, clamped, then premultiplied again. The
// straight values stay in floating point, so a pixel of low alpha loses
// nothing on the way through.
void applyColorMatrix(QImage& image, const ColorMatrix& m) {
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = line[x];
      const int a = qAlpha(p);
      float in[5] = {0, 0, 0, a / 255.0f, 1.0f};
      if (a != 0) {
        in[0] = std::min(1.0f, static_cast<float>(qRed(p)) / a);
        in[1] = std::min(1.0f, static_cast<float>(qGreen(p)) / a);
        in[2] = std::min(1.0f, static_cast<float>(qBlue(p)) / a);
      }
      float out[4];
      for (int c = 0; c < 4; ++c) {
        float v = 0;
        for (int r = 0; r < 5; ++r) v += in[r] * m[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        out[c] = std::clamp(v, 0.0f, 1.0f);
      }
      const int outA = static_cast<int>(std::lround(out[3] * 255.0f));
      auto pre = [&](float c) { return static_cast<int>(std::lround(c * out[3] * 255.0f)); };
      line[x] = outA == 0 ? 0u : qRgba(pre(out[0]), pre(out[1]), pre(out[2]), outA);
    }
  }
}

// Draws an upright image into a picture rectangle of a surface. Bottom-up
// surfaces get the image turned over and drawn into memory coordinates, so
// an unscaled draw stays a plain blend: drawing through a flipping transform
// would send Qt down its filtering path and mix neighbouring rows.
void drawUpright(gdi::Surface& surface, const QRect& target, const QImage& image, bool smooth) {
  QImage memory = gdi::memoryImage(surface);
  QPainter painter(&memory);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (surface.rowOrder() == gdi::RowOrder::TopDown) {
    painter.drawImage(target, image);
    return;
  }
  const QRect flipped(target.x(), surface.height() - target.y() - target.height(), target.width(),
                      target.height());
  const bool unscaled = target.size() == image.size();
  const QImage::Format format = image.format();
  if (unscaled && (format == QImage::Format_ARGB32 || format == QImage::Format_RGB32 ||
                   format == QImage::Format_ARGB32_Premultiplied)) {
    // The same blend one row at a time, each source row drawn where the
    // turned-over image would put it: no turned-over copy of a large image.
    for (int y = 0; y < image.height(); ++y) {
      const QImage row(image.constScanLine(y), image.width(), 1, image.bytesPerLine(), format);
      painter.drawImage(QPoint(flipped.x(), flipped.y() + image.height() - 1 - y), row);
    }
    return;
  }
  painter.drawImage(flipped, image.mirrored(false, true));
}

// The engine's view of a DIB as a PNG decode target; it notes whether the
// decoder found transparency.
class DibPixelSink final : public png::PngPixelSink {
 public:
  explicit DibPixelSink(c32bppDIB& dib) : dib_(dib) {}
  bool InitializeDIB(std::int32_t width, std::int32_t height) override { return dib_.InitializeDIB(width, height); }
  std::uint8_t* BitsPointer() override { return dib_.BitsPointer(); }
  void DestroyDIB() override { dib_.DestroyDIB(); }
  void SetDecoded(bool alpha, std::int32_t) override { alpha_ = alpha; }  // the bridge marks the DIB itself
  bool alpha() const { return alpha_; }

 private:
  c32bppDIB& dib_;
  bool alpha_ = false;
};

// Which PNGs the own decoder reads here instead of Qt's reader (the header,
// the first chunk, gives bit depth and colour type):
// - 16 bits per sample: Qt's reader turns the key colour of such images with
//   a tRNS chunk into scattered partial alpha and rounds the samples to 8
//   bits, where the own decoder matches keys exactly and keeps the high byte;
//   the library this bridge stands in for must give the pixels the own route
//   gives.
// - grey, RGB and palette images of up to 8 bits: both readers give the same
//   pixels (no alpha but the all-or-nothing of a key colour), and the own
//   decoder is the faster of the two. A palette with a tRNS chunk can hold
//   partial alpha, which Qt premultiplies with rounding and the own decoder
//   by truncating: those go to Qt's reader after all.
// Grey and colour images with an alpha channel stay with Qt's reader.
enum class OwnDecode { no, yes, unlessTransparent };
OwnDecode ownDecodeFor(std::span<const std::uint8_t> data) {
  static constexpr std::uint8_t kHeaderType[4] = {'I', 'H', 'D', 'R'};
  if (!png::hasPngSignature(data) || data.size() <= 25 || !std::equal(kHeaderType, kHeaderType + 4, data.begin() + 12))
    return OwnDecode::no;
  const std::uint8_t depth = data[24], colourType = data[25];
  if (depth == 16) return OwnDecode::yes;
  if (colourType == png::colourGrey || colourType == png::colourRgb) return OwnDecode::yes;
  if (colourType == png::colourPalette) return OwnDecode::unlessTransparent;
  return OwnDecode::no;
}

// Decodes with the own decoder the PNGs ownDecodeFor gives to it. False (the
// DIB left empty) when the data is no such PNG or the decoder refuses it.
bool decodeWithOwnDecoder(const std::string& fileName, std::span<const std::uint8_t> bytes, c32bppDIB& dib) {
  DibPixelSink sink(dib);
  OwnDecode rule = OwnDecode::no;
  bool decoded = false;
  if (!fileName.empty()) {
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.peek(26);
    rule = ownDecodeFor({reinterpret_cast<const std::uint8_t*>(head.constData()), static_cast<std::size_t>(head.size())});
    if (rule == OwnDecode::no) return false;
    // Chunk by chunk from the file, as the own route reads it: the file's
    // bytes are never held whole.
    png::FileChunkSource source(file.handle());
    decoded = png::PngDecoder().decode(source, sink);
  } else {
    rule = ownDecodeFor(bytes);
    if (rule == OwnDecode::no) return false;
    png::StreamChunkSource source(bytes);
    decoded = png::PngDecoder().decode(source, sink);
  }
  if (!decoded) return false;
  if (rule == OwnDecode::unlessTransparent && sink.alpha()) {
    dib.DestroyDIB();
    return false;
  }
  return true;
}

// Metafiles, which the library reads as well: played at their own size
// onto the empty bitmap, so what they do not draw stays transparent. False
// (the DIB left alone) for anything that is no metafile.
bool decodeMetafile(const std::string& fileName, std::span<const std::uint8_t> bytes, c32bppDIB& dib) {
  QByteArray whole;
  if (!fileName.empty()) {
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Only a file that starts as a metafile is read whole: the placeable
    // header's key, a Windows metafile header (type 1 or 2, 9 words), or
    // an enhanced metafile's header record (type 1).
    const QByteArray head = file.peek(4);
    const auto at = [&](int i) { return static_cast<unsigned char>(head.at(i)); };
    if (head.size() < 4) return false;
    const bool placeable = at(0) == 0xD7 && at(1) == 0xCD && at(2) == 0xC6 && at(3) == 0x9A;
    const bool windows = (at(0) == 1 || at(0) == 2) && at(1) == 0 && at(2) == 9 && at(3) == 0;
    const bool enhanced = at(0) == 1 && at(1) == 0 && at(2) == 0 && at(3) == 0;
    if (!placeable && !windows && !enhanced) return false;
    whole = file.readAll();
    bytes = {reinterpret_cast<const std::uint8_t*>(whole.constData()), static_cast<std::size_t>(whole.size())};
  }
  if (!platform::metafile::readMetafileInfo(bytes)) return false;
  const platform::Picture picture = platform::loadPicture(bytes);
  if (!picture || !dib.InitializeDIB(platform::pictureWidthPixels(picture), platform::pictureHeightPixels(picture)))
    return false;
  const std::span<std::uint8_t> bits(dib.BitsPointer(), static_cast<std::size_t>(dib.scanWidth()) * dib.Height());
  if (!platform::copyPicturePixels(picture, bits)) {
    dib.DestroyDIB();
    return false;
  }
  return true;
}

// Whatever the format, a decoded image is imgPNG, with its alpha as the
// pixel analysis finds it (the pixels stay as they are).
void markDecoded(c32bppDIB& dib) {
  bool hasAlpha = false;
  int alphaType = 0;
  ValidateAlphaChannel(dib.BitsPointer(), static_cast<std::size_t>(dib.Width()) * dib.Height(), false, hasAlpha,
                       alphaType);
  dib.setAlpha(hasAlpha);
  dib.setImageType(imgPNG);
}

// The rows of a picture read top-down into a DIB's memory put in the DIB's
// bottom-up order.
void turnRowsOver(c32bppDIB& dib) {
  const std::size_t stride = static_cast<std::size_t>(dib.Width()) * 4;
  const std::size_t height = static_cast<std::size_t>(dib.Height());
  std::uint8_t* bits = dib.BitsPointer();
  for (std::size_t top = 0; top < height / 2; ++top)
    std::swap_ranges(bits + top * stride, bits + (top + 1) * stride, bits + (height - 1 - top) * stride);
}

// The format Qt's reader is told to use, from the data's first bytes: only
// what the library this bridge stands in for decodes (bitmaps, GIF, JPEG,
// PNG, TIFF and icons; its metafiles are played above), and WebP, which is
// kept on purpose; empty for all else (PPM, XPM, SVG, ...), which then does
// not load here, as it would not there. Cursors are no format of that
// library either.
QByteArray libraryFormatOf(std::span<const std::uint8_t> head) {
  const auto starts = [&](std::initializer_list<std::uint8_t> magic, std::size_t at = 0) {
    return head.size() >= at + magic.size() && std::equal(magic.begin(), magic.end(), head.begin() + static_cast<std::ptrdiff_t>(at));
  };
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return "png";
  if (starts({'G', 'I', 'F', '8'})) return "gif";
  if (starts({0xFF, 0xD8, 0xFF})) return "jpeg";
  if (starts({'B', 'M'})) return "bmp";
  if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42})) return "tiff";
  if (starts({0, 0, 1, 0}) && head.size() >= 6 && (head[4] | head[5]) != 0) return "ico";
  if (starts({'R', 'I', 'F', 'F'}) && starts({'W', 'E', 'B', 'P'}, 8)) return "webp";
  return {};
}

bool isIdentity(const ColorMatrix& m) {
  for (std::size_t r = 0; r < 5; ++r)
    for (std::size_t c = 0; c < 5; ++c)
      if (m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
  return true;
}

}  // namespace

bool cGDIPlus::isGDIplusOk(int& gdiToken, bool KeepToken) const {
  if (!gdiplus::libraryPresent()) return false;
  const bool ok = gdiplus::startup(gdiToken);
  if (!KeepToken) gdiplus::shutdown(gdiToken);  // the value stays in gdiToken
  return ok;
}

bool cGDIPlus::LoadWithGDIplus(const std::string& fileName, std::span<const std::uint8_t> bytes,
                               c32bppDIB& dib, int token) const {
  Session session(token, true);
  if (!session.ok()) {
    dib.DestroyDIB();
    return false;
  }
  if (decodeWithOwnDecoder(fileName, bytes, dib) || decodeMetafile(fileName, bytes, dib)) {
    markDecoded(dib);
    return true;
  }
  // Readers that decode to 32-bit pixels are handed the DIB's own memory, so
  // no second picture of the image's size is held beside the DIB: opaque
  // pixels (0xFFRRGGBB) are the premultiplied pixel already, pixels with
  // straight alpha are premultiplied where they lie.
  const auto intoDib = [&dib](QSize size, QImage::Format format) -> QImage {
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32) ||
        !dib.InitializeDIB(size.width(), size.height()))
      return {};
    return QImage(dib.BitsPointer(), size.width(), size.height(), static_cast<qsizetype>(size.width()) * 4, format);
  };
  // Qt's reader is told the format and guesses none: its plugins read more
  // formats than the library did.
  const auto readAs = [&](QIODevice& device) {
    const QByteArray head = device.peek(12);
    const QByteArray format = libraryFormatOf(
        {reinterpret_cast<const std::uint8_t*>(head.constData()), static_cast<std::size_t>(head.size())});
    if (format.isEmpty()) return QImage();
    QImageReader reader(&device, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    return platform::readImageWithinBudget(reader, intoDib);
  };
  // A PNG is read only up to the end of its image data: libpng would read
  // and check every IDAT chunk after the last row as well.
  std::optional<std::vector<std::uint8_t>> pngKept;
  bool fromBytes = fileName.empty();
  QImage image;
  if (!fromBytes) {
    QFile file(QString::fromStdString(fileName));
    if (file.open(QIODevice::ReadOnly)) {
      const QByteArray head = file.peek(8);
      if (png::hasPngSignature({reinterpret_cast<const std::uint8_t*>(head.constData()),
                                static_cast<std::size_t>(head.size())}) &&
          (pngKept = platform::readPngUpToImageDataEnd(file.handle()))) {
        fromBytes = true;
      } else {
        image = readAs(file);
      }
    }
  } else if (png::hasPngSignature(bytes)) {
    pngKept = platform::pngUpToImageDataEnd(bytes);
  }
  if (pngKept) bytes = *pngKept;
  if (fromBytes && !bytes.empty()) {
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    image = readAs(buffer);
  }
  if (!image.isNull() && dib.hasImage() && image.constBits() == dib.BitsPointer()) {
    if (image.format() == QImage::Format_ARGB32) {
      // What drawing it over the empty bitmap gives, without a second image.
      auto* pixels = reinterpret_cast<QRgb*>(dib.BitsPointer());
      const std::size_t count = static_cast<std::size_t>(dib.Width()) * static_cast<std::size_t>(dib.Height());
      for (std::size_t i = 0; i < count; ++i) pixels[i] = qPremultiply(pixels[i]);
    }
    image = QImage();
    turnRowsOver(dib);
    markDecoded(dib);
    return true;
  }
  if (image.isNull() || !dib.InitializeDIB(image.width(), image.height())) {
    dib.DestroyDIB();
    return false;
  }
  // Composited over the all-zero bitmap, which leaves premultiplied pixels.
  const bool wasLoaded = dib.isLoadedInDC();
  gdi::DeviceContext* dc = dib.LoadDIBinDC(true);
  drawUpright(*dc->surface(), QRect(0, 0, image.width(), image.height()), image, false);
  if (!wasLoaded) dib.LoadDIBinDC(false);
  markDecoded(dib);
  return true;
}

int cGDIPlus::orientationFor(bool mirrorX, bool mirrorY) {
  if (mirrorX && mirrorY) return 4;  // flip horizontally: the stored image is upside down already
  if (mirrorX) return 2;             // rotate 180
  if (mirrorY) return 0;             // as stored
  return 6;                          // flip vertically: upright
}

ColorMatrix cGDIPlus::colorMatrixFor(int grayScale, float lightness, int opacity) {
  ColorMatrix m{};
  if (grayScale == kNoGrayScale) {
    m[0][0] = m[1][1] = m[2][2] = 1.0f;
  } else {
    const GrayWeights w = GetGrayScaleWeights(grayScale);
    for (std::size_t c = 0; c < 3; ++c) {
      m[0][c] = w.red;
      m[1][c] = w.green;
      m[2][c] = w.blue;
    }
  }
  m[3][3] = 1.0f;
  m[4][4] = 1.0f;
  if (lightness != 0.0f)
    for (std::size_t c = 0; c < 3; ++c) m[4][c] = lightness / 100.0f;
  if (opacity != 100) m[3][3] = static_cast<float>(opacity) / 100.0f;
  return m;
}

cGDIPlus::RotationPlacement cGDIPlus::rotationFor(float angle, int destX, int destY, int destWidth,
                                                  int destHeight) {
  const int halfWidth = std::abs(destWidth) / 2, halfHeight = std::abs(destHeight) / 2;
  return {angle + 180.0f, destWidth < 0 ? destX - halfWidth : destX + halfWidth,
          destHeight < 0 ? destY - halfHeight : destY + halfHeight, halfWidth, halfHeight};
}

bool cGDIPlus::RenderWithGDIplus(c32bppDIB& source, gdi::DeviceContext* destinationDC, float angle,
                                 int opacity, int destX, int destY, int destWidth, int destHeight,
                                 int srcX, int srcY, int srcWidth, int srcHeight, bool highQuality,
                                 int grayScale, int token, float lightness) const {
  if (opacity == 0) return true;
  Session session(token, false);
  if (!session.ok()) return false;
  if (!source.hasImage() || !destinationDC || !destinationDC->surface()) return false;
  if (destWidth == 0 || destHeight == 0 || srcWidth <= 0 || srcHeight <= 0) return false;

  // The bitmap over the DIB's memory is upside down; the orientation code
  // turns it as the draw needs.
  const QImage stored = gdi::memoryImage(*static_cast<const gdi::Surface*>(source.surface()));
  QImage oriented;
  switch (orientationFor(destWidth < 0, destHeight < 0)) {
    case 6: oriented = stored.mirrored(false, true); break;
    case 2: oriented = stored.mirrored(true, true); break;
    case 4: oriented = stored.mirrored(true, false); break;
    default: oriented = stored.copy(); break;
  }
  QImage image = oriented.copy(srcX, srcY, srcWidth, srcHeight)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);

  const bool hasAttributes = grayScale != kNoGrayScale || lightness != 0.0f;
  const bool plain = angle == 0.0f && opacity == 100;
  if (hasAttributes || !plain) {
    const ColorMatrix m = colorMatrixFor(grayScale, lightness, plain ? 100 : opacity);
    if (!isIdentity(m)) applyColorMatrix(image, m);
  }

  const int width = std::abs(destWidth), height = std::abs(destHeight);
  if (angle == 0.0f) {
    drawUpright(*destinationDC->surface(), QRect(destX, destY, width, height), image, highQuality);
    return true;
  }
  gdi::SurfacePainter painter(*destinationDC->surface());
  painter->setRenderHint(QPainter::SmoothPixmapTransform, highQuality);
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  const RotationPlacement place = rotationFor(angle, destX, destY, destWidth, destHeight);
  QTransform world;
  world.translate(place.translateX, place.translateY);
  world.rotate(place.rotateDegrees);
  world.translate(place.drawX, place.drawY);
  world.scale(-1, -1);  // the draw's negative width and height
  painter->setTransform(world * gdi::pictureTransform(*destinationDC->surface()));
  painter->drawImage(QRectF(0, 0, width, height), image);
  return true;
}

bool cGDIPlus::SaveToPNG(const std::string& /*FileName: always empty here*/,
                         std::vector<std::uint8_t>& outStream, const c32bppDIB& cHost,
                         int& GlobalToken) const {
  if (!cHost.hasImage()) return false;
  Session session(GlobalToken, true);
  if (!session.ok()) return false;
  const QImage upright = gdi::toQImage(*cHost.surface());
  QByteArray encoded;
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  outStream.clear();
  if (!writer.write(upright)) return false;
  outStream.assign(encoded.begin(), encoded.end());
  return true;
}

}  // namespace imaging
