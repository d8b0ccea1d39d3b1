#include "platform/picture/ImageReading.h"

#include "core/PixelBudget.h"

#include <QIODevice>
#include <QImageReader>

#include <algorithm>
#include <initializer_list>
#include <cstdlib>
#include <optional>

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

}  // namespace

bool gifClaimsMoreThanItHolds(std::span<const std::uint8_t> d) {
  constexpr std::size_t kScreenEnd = 13;
  if (d.size() < kScreenEnd || (d[0] != 'G' && d[0] != 'g') || (d[1] != 'I' && d[1] != 'i') ||
      (d[2] != 'F' && d[2] != 'f'))
    return false;
  std::size_t at = kScreenEnd + ((d[10] & 0x80) ? std::size_t{3} << ((d[10] & 7) + 1) : 0);
  // Extensions (and stray zero bytes) up to the first image descriptor.
  while (at < d.size() && d[at] != 0x2C) {
    if (d[at] == 0) {
      ++at;
      continue;
    }
    if (d[at] != 0x21 || at + 1 >= d.size()) return false;
    const auto extension = walkSubBlocks(d, at + 2);
    if (!extension) return false;
    at = extension->end;
  }
  if (at + 10 > d.size()) return false;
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
      if (gifClaimsMoreThanItHolds({reinterpret_cast<const std::uint8_t*>(whole.constData()),
                                    static_cast<std::size_t>(whole.size())}))
        return {};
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
