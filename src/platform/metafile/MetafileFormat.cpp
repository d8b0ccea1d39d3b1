/*
 * Recognises a metafile from its first bytes and reads its header into a MetafileInfo. Offset 0
 * holding 1 and offset 40 holding the signature select the enhanced reader; anything else goes to
 * the Windows reader. The Windows reader takes the box from the placeable header, or, for a plain
 * file, from walking its records, and turns it into HIMETRIC and a 96 dots per inch frame. The
 * enhanced reader scales the header's HIMETRIC frame by the reference device's pixels per
 * millimetre. Both readers end by rejecting any size that sane finds empty or over budget.
 */
#include "platform/metafile/MetafileFormat.h"

#include "platform/metafile/ByteReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform::metafile {
namespace {

constexpr std::size_t kPlaceableHeaderBytes = 22;
constexpr std::size_t kWmfHeaderBytes = 18;
constexpr std::size_t kEmfHeaderMinBytes = 88;

// Logical units per inch of the fixed mapping modes (1 text, 2 low metric,
// 3 high metric, 4 low English, 5 high English, 6 twips); the scalable modes
// count in screen pixels.
int unitsPerInchOfMapMode(int mode) {
  // Example: a box 2880 units wide in mode 6 is 2880 / 1440 = 2 inches.
  switch (mode) {
    case 2: return 254;
    case 3: return 2540;
    case 4: return 100;
    case 5: return 1000;
    case 6: return 1440;
    default: return 96;
  }
}

bool sane(const MetafileInfo& info) {
  if (info.widthHimetric <= 0 || info.heightHimetric <= 0) return false;
  const std::int64_t w = metafilePixelWidth(info);
  const std::int64_t h = metafilePixelHeight(info);
  // The product is taken in 64 bits, so two sides of 32767 cannot overflow before the budget
  // check.
  return w <= kMaxPictureSide && h <= kMaxPictureSide && w * h <= kMaxPicturePixels;
}

// The Windows metafile header that follows the placeable header (or opens a
// plain file): type 1 (memory) or 2 (disk), a header of 9 words, version
// 0x0100 or 0x0300.
bool wmfHeaderAt(const ByteReader& in, std::size_t offset) {
  const auto type = in.u16(offset);
  const auto headerWords = in.u16(offset + 2);
  const auto version = in.u16(offset + 4);
  if (!type || !headerWords || !version) return false;
  return (*type == 1 || *type == 2) && *headerWords == 9 && (*version == 0x0100 || *version == 0x0300);
}

// A plain Windows metafile carries no size: its window origin and extent
// (and mapping mode) as its records set them say what the picture covers.
bool boxFromRecords(const ByteReader& in, std::size_t offset, MetafileInfo& info) {
  int mapMode = 1;
  bool haveExtent = false;
  int orgX = 0, orgY = 0, extX = 0, extY = 0;
  while (true) {
    const auto words = in.u32(offset);
    const auto function = in.u16(offset + 4);
    // The walk stops at unreadable bytes, at a record shorter than its 3-word size-plus-function
    // minimum, or at one claiming more words than remain. Each step advances by the size in words
    // times 2.
    if (!words || !function || *words < 3 || *words > (in.size() - offset) / 2) break;
    if (*function == 0) break;
    // Later records overwrite earlier ones, so the last mode, origin and extent win. Parameters
    // are stored y first, then x.
    if (*function == 0x0103) mapMode = in.u16(offset + 6).value_or(1);
    if (*function == 0x020B && in.has(offset + 6, 4)) {
      orgY = *in.i16(offset + 6);
      orgX = *in.i16(offset + 8);
    }
    if (*function == 0x020C && in.has(offset + 6, 4)) {
      extY = *in.i16(offset + 6);
      extX = *in.i16(offset + 8);
      haveExtent = true;
    }
    offset += static_cast<std::size_t>(*words) * 2;
  }
  // Example: origin (0,0) and extent (1000,-500) give a box from 0,0 to 1000,-500. readWmf later
  // takes absolute sizes.
  if (!haveExtent || extX == 0 || extY == 0) return false;
  info.left = orgX;
  info.top = orgY;
  info.right = orgX + extX;
  info.bottom = orgY + extY;
  info.unitsPerInch = unitsPerInchOfMapMode(mapMode);
  return true;
}

std::optional<MetafileInfo> readWmf(const ByteReader& in) {
  MetafileInfo info;
  info.kind = MetafileKind::Wmf;
  const auto key = in.u32(0);
  if (key && *key == kPlaceableKey) {
    if (!in.has(0, kPlaceableHeaderBytes + kWmfHeaderBytes) || !wmfHeaderAt(in, kPlaceableHeaderBytes))
      return std::nullopt;
    info.placeable = true;
    info.left = *in.i16(6);
    info.top = *in.i16(8);
    info.right = *in.i16(10);
    info.bottom = *in.i16(12);
    info.unitsPerInch = *in.u16(14);
    std::uint16_t sum = 0;
    // The checksum is the XOR of the ten 16-bit words before offset 20.
    for (std::size_t i = 0; i < 10; ++i) sum ^= *in.u16(i * 2);
    info.checksumValid = sum == *in.u16(20);
    if (info.unitsPerInch == 0) return std::nullopt;
    info.recordsOffset = kPlaceableHeaderBytes + *in.u16(kPlaceableHeaderBytes + 2) * 2u;
  } else {
    if (!in.has(0, kWmfHeaderBytes) || !wmfHeaderAt(in, 0)) return std::nullopt;
    info.recordsOffset = *in.u16(2) * 2u;
    if (!boxFromRecords(in, info.recordsOffset, info)) return std::nullopt;
  }
  // Example: a placeable box 0..2880 at 1440 units per inch is 2 inches, which is 5080 HIMETRIC
  // and a frame 192 pixels wide. unitsPerInch is nonzero on both paths.
  const double width = std::abs(info.right - info.left);
  const double height = std::abs(info.bottom - info.top);
  info.widthHimetric = static_cast<int>(std::lround(width * 2540.0 / info.unitsPerInch));
  info.heightHimetric = static_cast<int>(std::lround(height * 2540.0 / info.unitsPerInch));
  const double pixelsPerUnit = kScreenDotsPerInch / info.unitsPerInch;
  info.frameLeft = 0;
  info.frameTop = 0;
  info.frameWidth = width * pixelsPerUnit;
  info.frameHeight = height * pixelsPerUnit;
  if (!sane(info)) return std::nullopt;
  return info;
}

std::optional<MetafileInfo> readEmf(const ByteReader& in) {
  MetafileInfo info;
  info.kind = MetafileKind::Emf;
  const auto headerSize = in.u32(4);
  // The header must cover the fixed fields read below, fit in the data and be a multiple of 4.
  if (!headerSize || *headerSize < kEmfHeaderMinBytes || *headerSize > in.size() || (*headerSize % 4) != 0)
    return std::nullopt;
  const int frameLeft = *in.i32(24), frameTop = *in.i32(28), frameRight = *in.i32(32), frameBottom = *in.i32(36);
  const int deviceX = *in.i32(72), deviceY = *in.i32(76), mmX = *in.i32(80), mmY = *in.i32(84);
  if (deviceX <= 0 || deviceY <= 0 || mmX <= 0 || mmY <= 0) return std::nullopt;
  info.devicePixelsPerMmX = static_cast<double>(deviceX) / mmX;
  info.devicePixelsPerMmY = static_cast<double>(deviceY) / mmY;
  // The differences are taken in 64 bits so extreme corners cannot overflow. Sides over
  // 100,000,000 HIMETRIC are rejected before narrowing to int.
  const std::int64_t widthHimetric = std::int64_t{frameRight} - frameLeft;
  const std::int64_t heightHimetric = std::int64_t{frameBottom} - frameTop;
  if (widthHimetric <= 0 || heightHimetric <= 0 || widthHimetric > 100'000'000 || heightHimetric > 100'000'000)
    return std::nullopt;
  info.widthHimetric = static_cast<int>(widthHimetric);
  info.heightHimetric = static_cast<int>(heightHimetric);
  // The frame is kept in HIMETRIC; on the reference device it covers this.
  info.frameLeft = frameLeft * info.devicePixelsPerMmX / 100.0;
  info.frameTop = frameTop * info.devicePixelsPerMmY / 100.0;
  info.frameWidth = static_cast<double>(widthHimetric) * info.devicePixelsPerMmX / 100.0;
  info.frameHeight = static_cast<double>(heightHimetric) * info.devicePixelsPerMmY / 100.0;
  info.recordsOffset = *headerSize;
  if (!sane(info)) return std::nullopt;
  return info;
}

}  // namespace

std::optional<MetafileInfo> readMetafileInfo(std::span<const std::uint8_t> bytes) {
  const ByteReader in(bytes);
  const auto first = in.u32(0);
  const auto signature = in.u32(40);
  if (first && *first == 1 && signature && *signature == kEmfSignature) return readEmf(in);
  return readWmf(in);
}

int metafilePixelWidth(const MetafileInfo& info) {
  // Example: 5080 HIMETRIC × 96 / 2540 = 192 pixels. Tiny sizes round up to 1.
  return std::max(1, static_cast<int>(std::lround(info.widthHimetric * kScreenDotsPerInch / 2540.0)));
}
int metafilePixelHeight(const MetafileInfo& info) {
  return std::max(1, static_cast<int>(std::lround(info.heightHimetric * kScreenDotsPerInch / 2540.0)));
}

}  // namespace platform::metafile
