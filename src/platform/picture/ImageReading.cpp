#include "platform/picture/ImageReading.h"

#include "core/Colors.h"
#include "core/PixelBudget.h"

#include <QIODevice>
#include <QImageReader>

#include <algorithm>
#include <initializer_list>
#include <cstdlib>
#include <optional>
#include <vector>

namespace platform {
namespace {

constexpr std::size_t kInfoHeaderEnd = 54;     // file header (14) and BITMAPINFOHEADER (40)
constexpr std::uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER and every later header
constexpr std::uint32_t kUncompressed = 0;     // BI_RGB
constexpr std::uint32_t kBitFields = 3;        // BI_BITFIELDS: uncompressed, with channel masks
constexpr std::uint32_t kAlphaBitFields = 6;   // BI_ALPHABITFIELDS

std::uint32_t littleEndian32(std::span<const std::uint8_t> d, std::size_t at) {
  return std::uint32_t{d[at]} | std::uint32_t{d[at + 1]} << 8 | std::uint32_t{d[at + 2]} << 16 |
         std::uint32_t{d[at + 3]} << 24;
}
std::uint32_t littleEndian16(std::span<const std::uint8_t> d, std::size_t at) {
  return std::uint32_t{d[at]} | std::uint32_t{d[at + 1]} << 8;
}

// Offset just past a run of sub-blocks starting at at, and the bytes they
// carry; nullopt when the run leaves the data before its zero length.
struct SubBlocks {
  std::size_t end = 0;
  std::uint64_t payload = 0;
};
std::optional<SubBlocks> walkSubBlocks(std::span<const std::uint8_t> d, std::size_t at) {
  SubBlocks run;
  while (at < d.size()) {
    const std::size_t length = d[at];
    at += 1 + length;
    run.payload += length;
    if (length == 0) {
      run.end = at;
      return run;
    }
  }
  return std::nullopt;
}

// The most pixels n LZW codes can give (see gifClaimsMoreThanItHolds).
std::uint64_t lzwPixelCeiling(std::uint64_t codes) {
  constexpr std::uint64_t kTable = 4096;
  if (codes <= kTable) return codes * (codes + 1) / 2;
  return kTable * (kTable + 1) / 2 + (codes - kTable) * kTable;
}

bool startsAsGif(std::span<const std::uint8_t> d) {
  return d.size() >= 3 && (d[0] == 'G' || d[0] == 'g') && (d[1] == 'I' || d[1] == 'i') && (d[2] == 'F' || d[2] == 'f');
}

// The first image descriptor of a GIF, past the colour table and the
// extensions (and stray zero bytes) before it; nullopt when the blocks end
// in anything else (a trailer, the end of the data) first.
std::optional<std::size_t> firstGifImage(std::span<const std::uint8_t> d) {
  constexpr std::size_t kScreenEnd = 13;
  if (d.size() < kScreenEnd) return std::nullopt;
  std::size_t at = kScreenEnd + ((d[10] & 0x80) ? std::size_t{3} << ((d[10] & 7) + 1) : 0);
  while (at < d.size() && d[at] != 0x2C) {
    if (d[at] == 0) {
      ++at;
      continue;
    }
    if (d[at] != 0x21 || at + 1 >= d.size()) return std::nullopt;
    const auto extension = walkSubBlocks(d, at + 2);
    if (!extension) return std::nullopt;
    at = extension->end;
  }
  if (at + 10 > d.size()) return std::nullopt;
  return at;
}

// Follows an LZW code stream as a GIF decoder does, counting the pixels the
// codes give, until the frame is full, an end code, or the data ends. False
// at the first code that no decoder can turn into pixels.
bool lzwCodesAreSound(std::span<const std::uint8_t> d, std::size_t dataStart, std::uint64_t framePixels) {
  const unsigned minimumCodeSize = d[dataStart];
  if (minimumCodeSize < 1 || minimumCodeSize > 11) return false;
  constexpr unsigned kTable = 4096;
  const unsigned clear = 1u << minimumCodeSize, end = clear + 1;
  std::vector<std::uint16_t> lengths(kTable, 1);  // pixels per table entry
  unsigned width = minimumCodeSize + 1, next = end + 1;
  int previous = -1;
  std::uint64_t pixels = 0;
  std::uint32_t buffer = 0;
  unsigned buffered = 0;
  for (std::size_t block = dataStart + 1; block < d.size() && d[block] != 0; block += 1 + d[block]) {
    const std::size_t blockEnd = std::min(d.size(), block + 1 + d[block]);
    for (std::size_t at = block + 1; at < blockEnd; ++at) {
      buffer |= std::uint32_t{d[at]} << buffered;
      buffered += 8;
      while (buffered >= width) {
        const unsigned code = buffer & ((1u << width) - 1);
        buffer >>= width;
        buffered -= width;
        if (code == clear) {
          width = minimumCodeSize + 1;
          next = end + 1;
          previous = -1;
          continue;
        }
        if (code == end) return true;
        if (previous < 0) {
          if (code > clear) return false;  // the first code after a clear must be a colour
          pixels += 1;
        } else {
          if (code > next || code >= kTable) return false;
          const unsigned length = code < next ? lengths[code] : lengths[static_cast<unsigned>(previous)] + 1u;
          pixels += length;
          if (next < kTable) {
            lengths[next] = static_cast<std::uint16_t>(std::min(lengths[static_cast<unsigned>(previous)] + 1u, kTable));
            ++next;
            if (next == (1u << width) && width < 12) ++width;
          }
        }
        previous = static_cast<int>(code);
        if (pixels >= framePixels) return true;
      }
    }
  }
  return true;  // codes that stop short leave the rest of the frame to the reader
}

std::int32_t signed32(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::int32_t>(littleEndian32(d, at));
}

}  // namespace

bool gifFirstImageIsUnreadable(std::span<const std::uint8_t> d) {
  if (!startsAsGif(d)) return false;
  const auto image = firstGifImage(d);
  if (!image) return true;
  const std::uint64_t width = littleEndian16(d, *image + 5);
  const std::uint64_t height = littleEndian16(d, *image + 7);
  if (width == 0 || height == 0) return true;
  const std::uint8_t packed = d[*image + 9];
  const std::size_t dataStart = *image + 10 + ((packed & 0x80) ? std::size_t{3} << ((packed & 7) + 1) : 0);
  if (dataStart >= d.size() || !walkSubBlocks(d, dataStart + 1)) return true;
  return !lzwCodesAreSound(d, dataStart, width * height);
}

QImage readHighColorBitmap(std::span<const std::uint8_t> file) {
  if (file.size() < kInfoHeaderEnd || file[0] != 'B' || file[1] != 'M') return {};
  const std::uint32_t headerSize = littleEndian32(file, 14);
  if (headerSize < kInfoHeaderSize || littleEndian16(file, 28) != 16) return {};
  const std::uint32_t compression = littleEndian32(file, 30);
  // 5-5-5 unless the header names its masks; they follow the first 40
  // bytes of the header, inside it or behind it.
  std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (compression == kBitFields) {
    if (file.size() < kInfoHeaderEnd + 12) return {};
    for (std::size_t i = 0; i < 3; ++i) masks[i] = littleEndian32(file, kInfoHeaderEnd + 4 * i);
    // A header that also names an alpha mask describes transparency: Qt's reader knows it.
    if (headerSize >= 56 && file.size() >= kInfoHeaderEnd + 16 && littleEndian32(file, kInfoHeaderEnd + 12) != 0)
      return {};
  } else if (compression != kUncompressed) {
    return {};
  }
  const std::int64_t width = signed32(file, 18);
  const std::int64_t storedHeight = signed32(file, 22);
  const std::int64_t rows = std::llabs(storedHeight);
  if (width <= 0 || rows == 0 || !core::fitsPixelBudget(width, rows)) return {};
  const std::uint64_t rowBytes = static_cast<std::uint64_t>((width * 16 + 31) / 32 * 4);
  const std::uint64_t pixelOffset = littleEndian32(file, 10);
  // The last row's padding may be missing, as for the budget rule.
  const std::uint64_t needed = rowBytes * static_cast<std::uint64_t>(rows - 1) + static_cast<std::uint64_t>(width) * 2;
  if (pixelOffset > file.size() || needed > file.size() - pixelOffset) return {};

  struct Channel {
    unsigned shift = 0;
    int bits = 0;
  } channels[3];
  for (std::size_t i = 0; i < 3; ++i) {
    std::uint32_t mask = masks[i] & 0xFFFF;
    if (mask == 0) continue;
    while (!(mask & 1)) {
      mask >>= 1;
      ++channels[i].shift;
    }
    while (mask & 1) {
      mask >>= 1;
      ++channels[i].bits;
    }
  }
  QImage image(static_cast<int>(width), static_cast<int>(rows), QImage::Format_RGB32);
  if (image.isNull()) return {};
  for (std::int64_t y = 0; y < rows; ++y) {
    // Positive heights store the bottom row first.
    const std::int64_t stored = storedHeight > 0 ? rows - 1 - y : y;
    const std::uint8_t* row = file.data() + pixelOffset + rowBytes * static_cast<std::uint64_t>(stored);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
    for (std::int64_t x = 0; x < width; ++x) {
      const std::uint32_t pixel = std::uint32_t{row[x * 2]} | std::uint32_t{row[x * 2 + 1]} << 8;
      int rgb[3];
      for (std::size_t i = 0; i < 3; ++i)
        rgb[i] = core::widenChannel((pixel & (masks[i] & 0xFFFF)) >> channels[i].shift, channels[i].bits);
      out[x] = qRgb(rgb[0], rgb[1], rgb[2]);
    }
  }
  return image;
}

bool gifClaimsMoreThanItHolds(std::span<const std::uint8_t> d) {
  if (!startsAsGif(d)) return false;
  const auto image = firstGifImage(d);
  if (!image) return false;
  std::size_t at = *image;
  const std::int64_t width = littleEndian16(d, at + 5);
  const std::int64_t height = littleEndian16(d, at + 7);
  if (width == 0 || height == 0) return false;
  if (!core::fitsPixelBudget(width, height)) return true;
  const std::uint8_t packed = d[at + 9];
  at += 10 + ((packed & 0x80) ? std::size_t{3} << ((packed & 7) + 1) : 0);
  if (at >= d.size()) return false;
  // Codes start one bit wider than the minimum code size and only grow.
  const unsigned firstCodeBits = std::min(d[at] + 1u, 12u);
  std::uint64_t payload = 0;
  if (const auto data = walkSubBlocks(d, at + 1)) {
    payload = data->payload;
  } else {
    // Cut-off data: count what is there.
    for (std::size_t p = at + 1; p < d.size(); p += 1 + d[p]) payload += std::min<std::uint64_t>(d[p], d.size() - p - 1);
  }
  const std::uint64_t codes = payload * 8 / firstCodeBits;
  return static_cast<std::uint64_t>(width * height) > lzwPixelCeiling(codes);
}

bool bitmapClaimsMoreThanItHolds(std::span<const std::uint8_t> file, std::uint64_t fileLength) {
  if (file.size() < kInfoHeaderEnd || file[0] != 'B' || file[1] != 'M') return false;
  // The older 12-byte header keeps 16-bit sizes at other offsets.
  if (littleEndian32(file, 14) < kInfoHeaderSize) return false;
  const std::int64_t width = static_cast<std::int32_t>(littleEndian32(file, 18));
  const std::int64_t rows = std::llabs(static_cast<std::int32_t>(littleEndian32(file, 22)));
  if (width <= 0 || rows == 0) return false;  // not a size at all: the readers refuse it themselves
  if (!core::fitsPixelBudget(width, rows)) return true;
  const std::uint32_t bits = littleEndian16(file, 28);
  const std::uint32_t compression = littleEndian32(file, 30);
  if (compression != kUncompressed && compression != kBitFields && compression != kAlphaBitFields) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  // Within the budget width and rows are below 2^26, so nothing overflows.
  const std::int64_t rowBytes = (width * bits + 31) / 32 * 4;
  const std::int64_t needed = rowBytes * (rows - 1) + (width * bits + 7) / 8;
  const std::uint64_t pixelOffset = littleEndian32(file, 10);
  return pixelOffset > fileLength || static_cast<std::uint64_t>(needed) > fileLength - pixelOffset;
}

QByteArray imageFormatFromSignature(std::span<const std::uint8_t> head) {
  const auto starts = [&](std::initializer_list<std::uint8_t> magic) {
    return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
  };
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return "png";
  if (starts({'G', 'I', 'F', '8'})) return "gif";
  if (starts({0xFF, 0xD8, 0xFF})) return "jpeg";
  if (starts({'B', 'M'})) return "bmp";
  // An icon or cursor directory: reserved word 0, type 1 or 2, at least one image.
  if (head.size() >= 6 && head[0] == 0 && head[1] == 0 && head[3] == 0 && (head[2] == 1 || head[2] == 2) &&
      (head[4] | head[5]) != 0)
    return head[2] == 1 ? "ico" : "cur";
  return {};
}

QByteArray namePlainImageFormat(QImageReader& reader) {
  QIODevice* device = reader.device();
  if (!device) return {};
  const QByteArray head = device->peek(8);
  const QByteArray format = imageFormatFromSignature(
      std::span(reinterpret_cast<const std::uint8_t*>(head.constData()), static_cast<std::size_t>(head.size())));
  if (format.isEmpty()) return {};
  // Guessing stays off in both readers: with it on, Qt offers the data to
  // every plugin before its own reader of the named format.
  QImageReader probe(device, format);
  probe.setAutoDetectImageFormat(false);
  if (!probe.canRead()) return {};
  reader.setFormat(format);
  reader.setAutoDetectImageFormat(false);
  return format;
}

QImage readImageWithinBudget(QImageReader& reader) { return readImageWithinBudget(reader, {}); }

QImage readImageWithinBudget(QImageReader& reader,
                             const std::function<QImage(QSize, QImage::Format)>& makeTarget) {
  // Qt's limit is process-wide. Its own default (128 MiB in the Qt this
  // builds on) stays where it is lower: images between the two were refused
  // before, and the picture loader holds several copies of what it reads.
  const int current = QImageReader::allocationLimit();
  if (current == 0 || current > core::kPixelBudgetMiB) QImageReader::setAllocationLimit(core::kPixelBudgetMiB);
  // The bitmap rule needs the header and the length of the whole file. A
  // reader made from a file name has not opened its file yet; it reads an
  // open device from where it stands, as it would have opened it.
  QIODevice* device = reader.device();
  if (device && !device->isOpen()) device->open(QIODevice::ReadOnly);
  if (device && device->isOpen() && !device->isSequential()) {
    const QByteArray head = device->peek(static_cast<qint64>(kInfoHeaderEnd));
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(head.constData()),
                                              static_cast<std::size_t>(head.size()));
    if (bitmapClaimsMoreThanItHolds(bytes, static_cast<std::uint64_t>(device->size() - device->pos()))) return {};
    if (head.startsWith("GIF") || head.startsWith("gif")) {
      // The image data lies anywhere in the file: look at the whole of it.
      const QByteArray whole = device->peek(device->size() - device->pos());
      const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(whole.constData()),
                                               static_cast<std::size_t>(whole.size()));
      if (gifClaimsMoreThanItHolds(file) || gifFirstImageIsUnreadable(file)) return {};
    }
    if (head.startsWith("BM") && head.size() > 28 && head[28] == 16 && head[29] == 0) {
      const QByteArray whole = device->peek(device->size() - device->pos());
      QImage highColor = readHighColorBitmap(
          {reinterpret_cast<const std::uint8_t*>(whole.constData()), static_cast<std::size_t>(whole.size())});
      if (!highColor.isNull()) return highColor;
    }
  }
  // Asking for the size reads the header only; a size the reader does not
  // know comes back invalid and leaves the decision to the limit above.
  const QSize size = reader.size();
  if (size.isValid() && !core::fitsPixelBudget(size.width(), size.height())) return {};
  QImage image;
  if (makeTarget && size.isValid()) image = makeTarget(size, reader.imageFormat());
  if (image.isNull()) {
    image = reader.read();
  } else if (!reader.read(&image)) {
    return {};
  }
  // Formats of fewer bits per pixel fit more pixels under Qt's limit than
  // the 32-bit image made from them would.
  if (!image.isNull() && !core::fitsPixelBudget(image.width(), image.height())) return {};
  return image;
}

}  // namespace platform
