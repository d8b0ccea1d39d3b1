// The own route of PNG decoding. Which errors end a decode and which are
// skipped follows the chunk table below: a bad IHDR, PLTE or IDAT ends it; a
// bad tRNS is ignored; unknown chunks are never checked.
#include "imaging/codecs/png/PngDecoder.h"

#include "imaging/codecs/png/Inflater.h"
#include "imaging/codecs/png/PngUnfilter.h"

#include "core/PixelBudget.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace imaging::png {
namespace {

struct FreeDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};
using ZeroedBuffer = std::unique_ptr<std::uint8_t[], FreeDeleter>;

// The inflate buffer must start zeroed (a short stream leaves zeros behind);
// calloc gives large buffers as fresh zero pages.
ZeroedBuffer zeroedBuffer(std::size_t size) {
  return ZeroedBuffer(static_cast<std::uint8_t*>(std::calloc(size ? size : 1, 1)));
}

}  // namespace

bool PngDecoder::decode(PngChunkSource& source, PngPixelSink& sink) {
  *this = PngDecoder{};
  dataLength_ = source.dataLength();
  // A fresh search per decode: the decoder adapts to the zlib it finds now.
  zlibFound_ = zlib_.start();

  PngChunk chunk;
  for (;;) {
    // Running out of data before IEND fails the walk.
    if (!source.next(chunk)) return sink.DestroyDIB(), false;
    const Walk step = handleChunk(chunk);
    if (step == Walk::fail) return sink.DestroyDIB(), false;
    if (step == Walk::end) break;
  }
  source.releaseChunk();
  if (collected_.empty() || !headerSeen_ || !decodeImage(sink)) {
    sink.DestroyDIB();
    return false;
  }
  return true;
}

PngDecoder::Walk PngDecoder::handleChunk(const PngChunk& chunk) {
  if (chunk.type == chunkIEND) return Walk::end;
  if (chunk.length == 0) return Walk::next;
  switch (chunk.type) {
    case chunkIHDR: return handleHeader(chunk);
    case chunkPLTE: return handlePalette(chunk);
    case chunkTRNS: handleTransparency(chunk); return Walk::next;
    case chunkIDAT: return handleImageData(chunk);
    default: return Walk::next;  // ancillary and unknown chunks have no effect
  }
}

bool PngDecoder::crcMatches(const PngChunk& chunk) {
  // Without zlib there is no CRC to compare with; a stored 0 always passes.
  if (!zlibFound_ || chunk.storedCrc == 0) return true;
  return zlib_.ZlibCrc32(chunk.typeAndData, chunk.length + 4ul) == chunk.storedCrc;
}

PngDecoder::Walk PngDecoder::handleHeader(const PngChunk& chunk) {
  if (!crcMatches(chunk)) return Walk::fail;
  const auto header = parseHeader(chunk.data(), chunk.length);
  if (!header) return Walk::fail;
  // An image beyond the pixel budget ends the walk here, before any image
  // data is collected.
  if (!core::fitsPixelBudget(header->width, header->height)) return Walk::fail;
  const auto size = expectedFilteredSize(*header);
  if (!size) return Walk::fail;
  header_ = *header;
  expectedSize_ = *size;
  headerSeen_ = true;
  return Walk::next;
}

PngDecoder::Walk PngDecoder::handlePalette(const PngChunk& chunk) {
  if (header_.colourType == colourGrey || header_.colourType == colourGreyAlpha) return Walk::next;
  if (!crcMatches(chunk) || chunk.length % 3 != 0) return Walk::fail;
  colours_.palette.assign(chunk.data(), chunk.data() + chunk.length);
  return Walk::next;
}

void PngDecoder::handleTransparency(const PngChunk& chunk) {
  if (header_.colourType == colourGreyAlpha || header_.colourType == colourRgba) return;
  if (!crcMatches(chunk)) return;
  const std::uint8_t* d = chunk.data();
  colours_.transparency.assign(d, d + chunk.length);
  colours_.key = -1;
  switch (header_.colourType) {
    case colourGrey:
      if (chunk.length >= 2) colours_.key = d[1];
      break;
    case colourRgb:
      if (chunk.length >= 6) colours_.key = d[5] | (d[3] << 8) | (d[1] << 16);
      break;
    case colourPalette:
      if (colours_.transparency.size() < 256) colours_.transparency.resize(256, 255);
      colours_.key = 0;
      break;
    default: break;
  }
}

PngDecoder::Walk PngDecoder::handleImageData(const PngChunk& chunk) {
  if (!crcMatches(chunk)) return Walk::fail;
  const std::size_t needed = collected_.size() + chunk.length;
  if (collected_.capacity() == 0) collected_.reserve(dataLength_ / 2);
  if (collected_.capacity() < needed) collected_.reserve(needed + dataLength_ / 4);
  collected_.insert(collected_.end(), chunk.data(), chunk.data() + chunk.length);
  return Walk::next;
}

bool PngDecoder::inflate(std::uint8_t* target, std::size_t size) {
  // The own inflater first. It refuses the incomplete Huffman codes that
  // zlib lets through (a lone one-bit code, or no distance codes at all);
  // zlib, when present, gets those streams, so the images decoded are the
  // same as when zlib was asked first. What the own inflater wrote before it
  // stopped is the start of the same output, which zlib writes again.
  if (inflateZlibStream(collected_, std::span(target, size)).status == InflateStatus::ok) return true;
  if (!zlibFound_) return false;
  unsigned long produced = size;
  return zlib_.ZlibUncompress(target, produced, collected_.data(), collected_.size());
}

bool PngDecoder::decodeImage(PngPixelSink& sink) {
  // Image data too short to inflate to the rows the header stores cannot be
  // a complete image: refused before the image and the inflate buffer are
  // made, so a few bytes cannot claim hundreds of megabytes.
  if (!canInflateTo(collected_.size(), storedFilteredSize(header_))) return false;
  // The image is created before inflating, not after: the result is the same
  // (no image when either fails) and an image that cannot exist costs no
  // inflation.
  if (!sink.InitializeDIB(header_.width, header_.height)) return false;
  const std::size_t imageBytes = std::size_t(header_.width) * std::size_t(header_.height) * 4;
  if (header_.interlace == 0 && static_cast<std::size_t>(expectedSize_) <= imageBytes) {
    if (!decodeInPlace(sink.BitsPointer(), imageBytes)) return false;
    const bool alpha =
        header_.colourType == colourGreyAlpha || header_.colourType == colourRgba || colours_.key != -1;
    sink.SetDecoded(alpha, imgPNG);
    return true;
  }
  const auto filtered = zeroedBuffer(static_cast<std::size_t>(expectedSize_));
  if (!filtered) return false;
  const bool inflated = inflate(filtered.get(), static_cast<std::size_t>(expectedSize_));
  std::vector<std::uint8_t>().swap(collected_);
  if (!inflated) return false;
  applyDefaultPalette(header_, colours_);
  if (!unfilterAndExpand(filtered.get(), sink.BitsPointer())) return false;
  const bool alpha = header_.colourType == colourGreyAlpha || header_.colourType == colourRgba || colours_.key != -1;
  sink.SetDecoded(alpha, imgPNG);
  return true;
}

// Decodes a non-interlaced image whose filtered data is no larger than its
// pixels without a buffer of its own: the data is inflated into the tail of
// the (zeroed) image, each row is copied out, unfiltered and expanded to the
// image's memory top row first, and the rows are turned over at the end.
// Row y's pixels end at (y + 1) x width x 4 bytes and the filtered rows still
// unread begin at (image - filtered size) + (y + 1) x (row bytes + 1); with
// width x 4 >= row bytes + 1 the pixels never reach the unread data.
bool PngDecoder::decodeInPlace(std::uint8_t* bits, std::size_t imageBytes) {
  const auto size = static_cast<std::size_t>(expectedSize_);
  std::uint8_t* filtered = bits + (imageBytes - size);
  const bool inflated = inflate(filtered, size);
  std::vector<std::uint8_t>().swap(collected_);
  if (!inflated) return false;
  applyDefaultPalette(header_, colours_);
  PngExpander expander(header_, colours_, bits);
  const unsigned distance = header_.filterDistance();
  const std::size_t rowBytes = header_.rowBytes(std::uint32_t(header_.width));
  const std::size_t height = std::size_t(header_.height);
  const std::size_t stride = std::size_t(header_.width) * 4;
  std::vector<std::uint8_t> rows(2 * (rowBytes + 1));
  std::uint8_t* current = rows.data();
  std::uint8_t* previous = rows.data() + rowBytes + 1;
  for (std::size_t y = 0; y < height; ++y) {
    std::memcpy(current, filtered + y * (rowBytes + 1), rowBytes + 1);
    unfilterRow(current, y ? previous + 1 : nullptr, rowBytes, distance, false);
    if (!expander.expandRowTo(current + 1, bits + y * stride)) return false;
    std::swap(current, previous);
  }
  // The image keeps its rows bottom-up.
  for (std::size_t top = 0; top < height / 2; ++top)
    std::swap_ranges(bits + top * stride, bits + (top + 1) * stride, bits + (height - 1 - top) * stride);
  return true;
}

bool PngDecoder::unfilterAndExpand(std::uint8_t* filtered, std::uint8_t* bits) {
  PngExpander expander(header_, colours_, bits);
  const unsigned distance = header_.filterDistance();
  if (header_.interlace == 0) {
    // Each row is expanded right after it is unfiltered, while its bytes are
    // still in the cache.
    const std::size_t rowBytes = header_.rowBytes(std::uint32_t(header_.width));
    const std::uint8_t* previous = nullptr;
    for (std::uint32_t r = 0; r < std::uint32_t(header_.height); ++r) {
      std::uint8_t* row = filtered + std::size_t(r) * (rowBytes + 1);
      unfilterRow(row, previous, rowBytes, distance, false);
      if (!expander.expandRow(wholeImagePass, r, row + 1)) return false;
      previous = row + 1;
    }
    return true;
  }
  // Each non-empty pass follows the previous one; empty passes hold no bytes.
  // Rows are unfiltered in place: every pass's rows are contiguous already.
  std::uint8_t* pass = filtered;
  for (int p = 0; p < wholeImagePass; ++p) {
    const std::uint32_t columns = header_.passColumns(p);
    const std::uint32_t rows = header_.passRows(p);
    if (columns == 0 || rows == 0) continue;
    const std::size_t rowBytes = header_.rowBytes(columns);
    if (!unfilterRows(pass, rows, rowBytes, distance, true)) return false;
    if (!expander.expandPass(p, pass)) return false;
    pass += std::size_t(rows) * (rowBytes + 1);
  }
  return true;
}

}  // namespace imaging::png
