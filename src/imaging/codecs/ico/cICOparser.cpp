#include "imaging/codecs/ico/cICOparser.h"

#include "imaging/codecs/ico/DibPixels.h"
#include "imaging/load/ByteView.h"
#include "imaging/dib/ImageType.h"
#include "imaging/load/modParsers.h"

#include <cstdlib>
#include <limits>
#include <vector>

namespace imaging {
namespace {

constexpr std::uint16_t kPngPlanesMarker = 255;
// Bytes 14 and 15 of a PNG stream, the end of the chunk type "IHDR".
constexpr std::uint16_t kPngIhdrTail = 'D' | 'R' << 8;
// The old bitmap header (width, height, planes and bit count in 16 bits).
constexpr std::uint32_t kCoreHeaderSize = 12;

int sizeOf(std::uint8_t stored) { return stored == 0 ? 256 : stored; }

std::uint32_t readBigEndian(std::span<const std::uint8_t> data, std::size_t at) {
  return std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 | std::uint32_t{data[at + 2]} << 8 |
         data[at + 3];
}

}  // namespace

cICOparser::cICOparser(PngDecoder* png) : png_(png ? png : &platformPng_) {}

const cICOparser::Entry* cICOparser::entry(int number) const {
  if (number < 1 || number > IconCount()) return nullptr;
  return &entries_[static_cast<std::size_t>(number - 1)];
}

int cICOparser::Width(int number) const {
  const Entry* e = entry(number);
  return e ? sizeOf(e->width) : 0;
}

int cICOparser::Height(int number) const {
  const Entry* e = entry(number);
  return e ? sizeOf(e->height) : 0;
}

int cICOparser::bitDepth(int number) const {
  const Entry* e = entry(number);
  return e ? e->bitCount : 0;
}

bool cICOparser::IsIconPNG(int number) const {
  const Entry* e = entry(number);
  return e && e->planes == kPngPlanesMarker;
}

std::int64_t cICOparser::maskSize(const Entry& e) const {
  return (sizeOf(e.width) + 31) / 32 * 4 * std::int64_t{sizeOf(e.height)};
}

std::int64_t cICOparser::colorSize(const Entry& e) const {
  return (std::int64_t{e.bitCount} * sizeOf(e.width) + 31) / 32 * 4 * sizeOf(e.height);
}

std::int64_t cICOparser::ColorCount(int number) const {
  const Entry* e = entry(number);
  if (!e || e->bitCount > 8) return 0;
  // The header size is taken from the first byte of the entry's data.
  const auto headerSize = (static_cast<std::size_t>(number - 1) < headerFirstBytes_.size() ? headerFirstBytes_[static_cast<std::size_t>(number - 1)] : std::nullopt).value_or(40);
  return (std::int64_t{e->bytesInRes} - colorSize(*e) - maskSize(*e) - headerSize) / 4;
}

std::int64_t cICOparser::ColorByteOffset(int number) const {
  const Entry* e = entry(number);
  if (!e) return 0;
  std::int64_t offset = std::int64_t{e->imageOffset} + (static_cast<std::size_t>(number - 1) < headerSizes_.size() ? headerSizes_[static_cast<std::size_t>(number - 1)] : std::nullopt).value_or(40);
  // A full colour table is assumed in front of the pixels.
  if (e->bitCount < 16) offset += std::int64_t{4} << e->bitCount;
  return offset;
}

bool cICOparser::checkPngEntry(Entry& e) {
  e.planes = kPngPlanesMarker;
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (!fitsIn(view_.size(), e.imageOffset, 26)) return false;
  const auto data = view_.subspan(e.imageOffset);
  for (int i = 0; i < 8; ++i)
    if (data[i] != kSignature[i]) return false;
  if (data[12] != 'I' || data[13] != 'H' || data[14] != 'D' || data[15] != 'R') return false;
  const std::uint32_t width = readBigEndian(data, 16);
  const std::uint32_t height = readBigEndian(data, 20);
  const int bitDepth = data[24];
  const int colorType = data[25];
  // Sizes beyond what a directory byte can say keep the directory's bytes;
  // the bit count is then derived from IHDR again so the entry stays usable.
  const bool sizeFits = width >= 1 && width <= 256 && height >= 1 && height <= 256;
  if (sizeFits) {
    e.width = static_cast<std::uint8_t>(width & 0xFF);
    e.height = static_cast<std::uint8_t>(height & 0xFF);
  } else {
    e.bitCount = 0;
  }
  if (e.bitCount == 0) {
    if (bitDepth == 16) e.bitCount = 32;
    else if (colorType == 2) e.bitCount = 24;
    else if (colorType == 4 || colorType == 6) e.bitCount = 32;
    else e.bitCount = static_cast<std::uint16_t>(bitDepth);
  }
  return e.bitCount > 0;
}

bool cICOparser::LoadStream(std::span<const std::uint8_t> inStream, int desiredWidth, int desiredHeight,
                            DibHost* cHost, std::size_t streamOffset, std::size_t& streamLength, int icoBitDepth,
                            std::uintptr_t globalToken) {
  entries_.clear();
  headerFirstBytes_.clear();
  headerSizes_.clear();
  type_ = 0;
  view_ = {};
  std::vector<std::uint8_t>().swap(bytes_);
  if (streamOffset > inStream.size()) return false;
  if (streamLength == 0) streamLength = inStream.size() - streamOffset;
  if (streamLength > inStream.size() - streamOffset) return false;
  const auto range = inStream.subspan(streamOffset, streamLength);

  // Directory: header, entries, and room for every entry's bytes.
  const auto reserved = readU16(range, 0);
  const auto type = readU16(range, 2);
  const auto count = readU16(range, 4);
  if (!reserved || *reserved != 0 || (*type != 1 && *type != 2) || *count < 1) return false;
  if (!fitsIn(range.size(), 6, std::uint64_t{16} * *count)) return false;
  // The corrections below (a missing bit count, the decoded entry's header)
  // go into a copy: the loaders keep the caller's bytes as the image's
  // original format, and the form designer saves those back into the form.
  view_ = range;
  std::uint64_t resourceBytes = 0;
  entries_.resize(*count);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::size_t at = 6 + 16 * i;
    Entry& e = entries_[i];
    e.width = view_[at];
    e.height = view_[at + 1];
    e.colorCount = view_[at + 2];
    e.reserved = view_[at + 3];
    e.planes = *readU16(view_, at + 4);
    e.bitCount = *readU16(view_, at + 6);
    e.bytesInRes = *readU32(view_, at + 8);
    e.imageOffset = *readU32(view_, at + 12);
    resourceBytes += e.bytesInRes;
  }
  if (view_.size() < 6 + std::uint64_t{16} * *count + resourceBytes) {
    entries_.clear();
    return false;
  }
  type_ = *type;

  // The running valid flag: a bitmap entry without any bit count or with
  // data outside the bytes clears it, and each PNG entry's check replaces
  // it, so a later good PNG entry undoes an earlier failure.
  bool valid = true;
  for (Entry& e : entries_) {
    e.planes = 1;
    // A 12-byte core header keeps its bit count at offset 10; at 14 its
    // colour table has begun already.
    const bool coreHeader = readU32(view_, e.imageOffset) == kCoreHeaderSize;
    const std::uint64_t bitCountAt = std::uint64_t{e.imageOffset} + (coreHeader ? 10 : 14);
    const auto headerBits = readU16(view_, bitCountAt);
    if (!headerBits || !fitsIn(view_.size(), e.imageOffset, e.bytesInRes)) {
      valid = false;
      continue;
    }
    if (!coreHeader && *headerBits == kPngIhdrTail) {
      valid = checkPngEntry(e);
    } else if (*headerBits != 0) {
      e.bitCount = *headerBits;
    } else if (e.bitCount != 0) {
      writeU16(writable(), bitCountAt, e.bitCount);
    } else {
      valid = false;
    }
  }
  for (const Entry& e : entries_) {
    headerFirstBytes_.push_back(readU8(view_, e.imageOffset));
    headerSizes_.push_back(readU32(view_, e.imageOffset));
  }
  // The bytes are the caller's, or a copy: neither is used after this call.
  const auto finished = [this](bool result) {
    view_ = {};
    std::vector<std::uint8_t>().swap(bytes_);
    return result;
  };
  if (!valid || !cHost) return finished(valid);

  const int chosen = chooseEntry(desiredWidth < 1 ? 32 : desiredWidth, desiredHeight < 1 ? 32 : desiredHeight,
                                 icoBitDepth);
  if (chosen < 1) return valid;
  const Entry& e = entries_[static_cast<std::size_t>(chosen - 1)];
  if (e.planes == kPngPlanesMarker) {
    const bool result = png_->LoadStream(inStream, *cHost, streamOffset + e.imageOffset, e.bytesInRes, globalToken);
    if (cHost->hasImage()) cHost->setImageType(imgPNGicon);
    return finished(result);
  }
  decodeBitmapEntry(e, *cHost);
  return finished(valid);
}

std::span<std::uint8_t> cICOparser::writable() {
  if (bytes_.empty() && !view_.empty()) {
    bytes_.assign(view_.begin(), view_.end());
    view_ = bytes_;
  }
  return bytes_;
}

int cICOparser::chooseEntry(int desiredWidth, int desiredHeight, int icoBitDepth) const {
  if (entries_.size() < 2) return entries_.empty() || entries_[0].bitCount == 0 ? 0 : 1;

  constexpr int kTooDeep = -10000;
  const auto sideScore = [](int actual, int desired) {
    const int difference = actual - desired;
    return difference < 0 ? difference * 2 : difference;  // smaller costs double
  };
  std::vector<int> firstScores(entries_.size(), 0);
  int best = 0;
  int bestScore = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.bitCount == 0) continue;
    int score = sideScore(sizeOf(e.width), desiredWidth) + sideScore(sizeOf(e.height), desiredHeight) +
                std::abs(icoBitDepth - e.bitCount);
    if (e.bitCount > 32) score = kTooDeep;
    firstScores[i] = score;
    if (score == 0) return static_cast<int>(i) + 1;
    if (score > 0 && score < bestScore) {
      bestScore = score;
      best = static_cast<int>(i) + 1;
    }
  }
  if (best) return best;

  // Every entry is smaller than wanted (or too deep): the one closest to the
  // wanted size, favouring 32 bits, the later one on equal scores.
  best = 1;
  bestScore = 10000;
  for (std::size_t i = entries_.size(); i-- > 0;) {
    const int score = std::abs(firstScores[i]) + std::abs(32 - entries_[i].bitCount);
    if (score < bestScore) {
      bestScore = score;
      best = static_cast<int>(i) + 1;
    }
  }
  return best;
}

bool cICOparser::decodeBitmapEntry(const Entry& e, DibHost& host) {
  const int width = sizeOf(e.width);
  const int height = sizeOf(e.height);
  if (!host.InitializeDIB(width, height)) return false;
  const int number = static_cast<int>(&e - entries_.data()) + 1;
  const std::int64_t colorCount = ColorCount(number);
  const auto headerSize = readU32(view_, e.imageOffset).value_or(0);
  const auto compression = readU32(view_, std::uint64_t{e.imageOffset} + 16);
  std::uint64_t pixelOffset = static_cast<std::uint64_t>(ColorByteOffset(number));

  if (headerSize >= 40 && compression == 0u) {
    // The entry's header describes both blocks; make it describe the colour
    // block alone, as a plain bitmap of the entry's size. Only a mask that
    // reaches back into the header reads those fields again.
    const std::int64_t maskStart = std::int64_t{e.imageOffset} + e.bytesInRes - maskSize(e);
    if (maskStart < std::int64_t{e.imageOffset} + 36) {
    const auto view = writable();
    writeU32(view, std::uint64_t{e.imageOffset} + 8, static_cast<std::uint32_t>(height));
    writeU32(view, std::uint64_t{e.imageOffset} + 20, static_cast<std::uint32_t>(colorSize(e)));
    writeU32(view, std::uint64_t{e.imageOffset} + 24, 0);
    writeU32(view, std::uint64_t{e.imageOffset} + 28, 0);
    writeU32(view, std::uint64_t{e.imageOffset} + 32, static_cast<std::uint32_t>(colorCount));
    }

    DibLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bitCount = e.bitCount;
    layout.pixelOffset = pixelOffset;
    layout.paletteOffset = std::uint64_t{e.imageOffset} + headerSize;
    const std::int64_t fullTable = e.bitCount <= 8 ? std::int64_t{1} << e.bitCount : 0;
    // colours used: 0 (or nonsense) means a full table, never more than one
    layout.paletteEntries = static_cast<int>(colorCount > 0 && colorCount < fullTable ? colorCount : fullTable);
    if (!decodeDibPixels(view_, layout, host.bits())) {
      host.DestroyDIB();
      return false;
    }
  } else {
    // Bit fields, run-length compression or the old core header: bitmaps
    // the own reader leaves to the platform, as the system's bitmap
    // functions read them for icons.
    const auto colourBlock = decodeWithPictureLoader(e, host);
    if (!colourBlock) {
      host.DestroyDIB();
      return false;
    }
    pixelOffset = *colourBlock;
  }

  const bool cursor = type_ == 2;
  if (e.bitCount == 32) {
    // The entry's own alpha bytes, same order as the decoded pixels.
    const auto bits = host.bits();
    if (!fitsIn(view_.size(), pixelOffset, bits.size())) {
      host.DestroyDIB();
      return false;
    }
    const std::uint8_t* source = view_.data() + pixelOffset;
    for (std::size_t i = 0; i < bits.size() / 4; ++i) {
      std::uint8_t* p = &bits[i * 4];
      const unsigned alpha = source[i * 4 + 3];
      if (alpha == 0) {
        p[0] = p[1] = p[2] = p[3] = 0;
      } else if (alpha == 255) {
        p[3] = 255;
      } else {
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(p[c] * alpha / 255);
        p[3] = static_cast<std::uint8_t>(alpha);
      }
    }
    host.setAlpha(true);
    host.setImageType(cursor ? imgCursorARGB : imgIconARGB);
    return true;
  }

  const std::size_t maskRowBytes = static_cast<std::size_t>((width + 31) / 32 * 4);
  const std::int64_t maskOffset = std::int64_t{e.imageOffset} + e.bytesInRes - maskSize(e);
  std::span<const std::uint8_t> mask;
  // A mask outside the entry's bytes reads as all clear: the image is shown opaque.
  if (maskOffset >= 0 && fitsIn(view_.size(), static_cast<std::uint64_t>(maskOffset), static_cast<std::uint64_t>(maskSize(e))))
    mask = std::span<const std::uint8_t>(view_).subspan(static_cast<std::size_t>(maskOffset),
                                                          static_cast<std::size_t>(maskSize(e)));
  applyMask(host, mask, width, height, maskRowBytes);
  host.setImageType(cursor ? imgCursor : imgIcon);
  return true;
}

std::optional<std::uint64_t> cICOparser::decodeWithPictureLoader(const Entry& e, DibHost& host) const {
  const std::uint64_t start = e.imageOffset;
  const auto headerSize = readU32(view_, start);
  if (!headerSize || *headerSize < kCoreHeaderSize || !fitsIn(view_.size(), start, *headerSize) ||
      !fitsIn(view_.size(), start, e.bytesInRes) || e.bytesInRes < *headerSize)
    return std::nullopt;
  const bool core = *headerSize == kCoreHeaderSize;
  const unsigned bitCount = readU16(view_, start + (core ? 10 : 14)).value_or(0);
  const std::uint32_t compression = core || *headerSize < 20 ? 0 : readU32(view_, start + 16).value_or(0);

  // Where the colour block starts: after the header, the channel masks an
  // information header of 40 bytes keeps behind it, and the colour table.
  std::uint64_t tableEntries = 0;
  if (bitCount <= 8) {
    tableEntries = std::uint64_t{1} << bitCount;
    const auto used = *headerSize >= 36 ? readU32(view_, start + 32) : std::nullopt;
    if (used && *used > 0 && *used < tableEntries) tableEntries = *used;
  }
  constexpr std::uint32_t kBitFields = 3, kAlphaBitFields = 6;
  std::uint64_t masks = 0;
  if (*headerSize == 40 && compression == kBitFields) masks = 12;
  if (*headerSize == 40 && compression == kAlphaBitFields) masks = 16;
  const std::uint64_t colourBlock = *headerSize + masks + tableEntries * (core ? 3 : 4);
  if (colourBlock >= e.bytesInRes) return std::nullopt;

  // A bitmap file of the entry's bytes, its header made to describe the
  // colour block alone (the stored height counts the mask too).
  std::vector<std::uint8_t> file(14, 0);
  file[0] = 'B';
  file[1] = 'M';
  file.insert(file.end(), view_.begin() + static_cast<std::ptrdiff_t>(start),
              view_.begin() + static_cast<std::ptrdiff_t>(start + e.bytesInRes));
  writeU32(file, 2, static_cast<std::uint32_t>(file.size()));
  writeU32(file, 10, static_cast<std::uint32_t>(14 + colourBlock));
  const int height = sizeOf(e.height);
  if (core)
    writeU16(file, 14 + 6, static_cast<std::uint16_t>(height));
  else
    writeU32(file, 14 + 8, static_cast<std::uint32_t>(height));

  const platform::Picture picture = ArrayToStdPicture(file, 0, file.size());
  if (!picture || platform::pictureWidthPixels(picture) != host.Width() ||
      platform::pictureHeightPixels(picture) != host.Height())
    return std::nullopt;
  // Drawn as a bitmap is: its colours, opaque; the mask or the entry's own
  // alpha bytes decide the transparency afterwards, as for any entry.
  if (!platform::renderPicture(picture, host.bits(), host.Width(), host.Height())) return std::nullopt;
  return start + colourBlock;
}

void cICOparser::applyMask(DibHost& host, std::span<const std::uint8_t> mask, int width, int height,
                           std::size_t rowBytes) const {
  bool anySet = false;
  const auto bits = host.bits();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &bits[(static_cast<std::size_t>(y) * width + x) * 4];
      const std::size_t at = rowBytes * y + x / 8;
      const bool set = at < mask.size() && (mask[at] >> (7 - x % 8) & 1);
      if (set) {
        p[0] = p[1] = p[2] = p[3] = 0;
        anySet = true;
      } else {
        p[3] = 255;
      }
    }
  }
  host.setAlpha(anySet);
}

bool cICOparser::ConvertstdPicTo32bpp(platform::GdiHandle handle, DibHost& cHost) {
  if (!handle) return false;
  const auto parts = platform::iconInfo(handle);
  if (!parts) return false;
  entries_.assign(1, Entry{});
  headerFirstBytes_.clear();
  headerSizes_.clear();
  type_ = parts->isIcon ? 1 : 0;
  const bool cursor = !parts->isIcon;

  if (parts->color) {
    const platform::BitmapBits& color = *parts->color;
    if (!cHost.InitializeDIB(color.width, color.height)) return false;
    const auto bits = cHost.bits();
    const std::size_t rowBytes = static_cast<std::size_t>(color.width) * 4;
    bool anyAlpha = false;
    for (int y = 0; y < color.height; ++y) {
      const std::uint8_t* source = color.bgra.data() + rowBytes * y;
      std::copy(source, source + rowBytes, bits.begin() + static_cast<std::ptrdiff_t>(rowBytes * (color.height - 1 - y)));
    }
    for (std::size_t i = 3; i < bits.size() && !anyAlpha; i += 4) anyAlpha = bits[i] != 0;
    if (anyAlpha) {
      ValidateAlphaChannel(bits, true);
      cHost.setAlpha(true);
      cHost.setImageType(cursor ? imgCursorARGB : imgIconARGB);
      return true;
    }
  } else {
    // A monochrome icon: the mask holds both halves; draw it at half height.
    const int height = parts->maskHeight / 2;
    if (!cHost.InitializeDIB(parts->maskWidth, height)) return false;
    const auto bits = cHost.bits();
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < parts->maskWidth; ++x) {
        const bool white = parts->mask[static_cast<std::size_t>(y + height) * parts->maskWidth + x] != 0;
        std::uint8_t* p = &bits[(static_cast<std::size_t>(height - 1 - y) * parts->maskWidth + x) * 4];
        p[0] = p[1] = p[2] = white ? 255 : 0;
      }
  }

  // Mask route: the AND mask as 1-bit rows of the image's height, bottom-up.
  const int width = cHost.Width();
  const int height = cHost.Height();
  const std::size_t rowBytes = static_cast<std::size_t>((width + 31) / 32 * 4);
  std::vector<std::uint8_t> mask(rowBytes * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height && y < parts->maskHeight; ++y)
    for (int x = 0; x < width && x < parts->maskWidth; ++x)
      if (parts->mask[static_cast<std::size_t>(y) * parts->maskWidth + x])
        mask[rowBytes * static_cast<std::size_t>(height - 1 - y) + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  applyMask(cHost, mask, width, height, rowBytes);
  cHost.setImageType(cursor ? imgCursor : imgIcon);
  return true;
}

}  // namespace imaging
