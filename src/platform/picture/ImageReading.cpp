#include "platform/picture/ImageReading.h"

#include "core/PixelBudget.h"

#include <QIODevice>
#include <QImageReader>

#include <cstdlib>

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

}  // namespace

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

QImage readImageWithinBudget(QImageReader& reader) {
  reader.setAllocationLimit(core::kPixelBudgetMiB);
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
  }
  // Asking for the size reads the header only; a size the reader does not
  // know comes back invalid and leaves the decision to the limit above.
  const QSize size = reader.size();
  if (size.isValid() && !core::fitsPixelBudget(size.width(), size.height())) return {};
  QImage image = reader.read();
  // Formats of fewer bits per pixel fit more pixels under Qt's limit than
  // the 32-bit image made from them would.
  if (!image.isNull() && !core::fitsPixelBudget(image.width(), image.height())) return {};
  return image;
}

}  // namespace platform
