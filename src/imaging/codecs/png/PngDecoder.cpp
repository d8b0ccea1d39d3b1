// The own route of PNG decoding. Which errors end a decode and which are
// skipped follows the chunk table below: a bad IHDR, PLTE or IDAT ends it; a
// bad tRNS is ignored; unknown chunks are never checked.
#include "imaging/codecs/png/PngDecoder.h"

#include "imaging/codecs/png/Inflater.h"
#include "imaging/codecs/png/PngUnfilter.h"
#include "imaging/codecs/png/ZlibRowInflater.h"

#include "core/PixelBudget.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace imaging::png {
bool PngDecoder::decode(PngChunkSource& source, PngPixelSink& sink) {
  *this = PngDecoder{};
  dataLength_ = source.dataLength();
  // A fresh search per decode: the decoder adapts to the zlib it finds now.
  zlibFound_ = zlib_.start();

  PngChunk chunk;
  for (;;) {
    // Image data past the ceiling is not even read (the header's is known
    // by the time image data may come).
    if (headerSeen_) source.limitImageData(dataCeiling_ - std::min<std::uint64_t>(collected_.size(), dataCeiling_));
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
  // An image data chunk that would take the data past its ceiling ends the
  // image data, as the route through Qt's reader ends it there: what came
  // before it is decoded.
  if (chunk.type == chunkIEND || !chunk.typeAndData) return Walk::end;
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
  dataCeiling_ = imageDataCeiling(header_);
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

bool PngDecoder::decodeImage(PngPixelSink& sink) {
  // Image data too short to inflate to the rows the header stores cannot be
  // a complete image: refused before the image is made, so a few bytes cannot
  // claim hundreds of megabytes.
  if (!canInflateTo(collected_.size(), storedFilteredSize(header_))) return false;
  // The image is created before inflating, not after: the result is the same
  // (no image when either fails) and an image that cannot exist costs no
  // inflation.
  if (!sink.InitializeDIB(header_.width, header_.height)) return false;
  applyDefaultPalette(header_, colours_);
  RowsOutcome outcome = RowsOutcome::failed;
  {
    StreamInflater inflater(collected_);
    outcome = decodeRows(sink.BitsPointer(), [&](std::span<std::uint8_t> row) { return inflater.read(row); });
  }
  if (outcome == RowsOutcome::askZlib) {
    // The rows the own inflater expanded before it stopped are written again.
    ZlibRowInflater inflater(zlib_, collected_);
    outcome = decodeRows(sink.BitsPointer(), [&](std::span<std::uint8_t> row) { return inflater.read(row); });
  }
  if (outcome != RowsOutcome::decoded) return false;
  const bool alpha = header_.colourType == colourGreyAlpha || header_.colourType == colourRgba || colours_.key != -1;
  sink.SetDecoded(alpha, imgPNG);
  return true;
}

// Inflates the image data a row at a time into two row buffers (the row and
// the one above it, which the filters read), unfilters each row and expands
// it to its place in the image, so the decode holds the image and a few rows,
// never the whole inflated data. Interlaced images go pass by pass, each
// pass's first row having the zero row above it.
PngDecoder::RowsOutcome PngDecoder::decodeRows(std::uint8_t* bits, const ReadInflated& read) {
  // A stream that ends early leaves the rows after it all zero (filter None,
  // zero samples), as if the data went on in zeros.
  bool streamEnded = false;
  InflateStatus failure = InflateStatus::ok;
  const auto nextRow = [&](std::uint8_t* row, std::size_t size) {
    if (streamEnded) {
      std::memset(row, 0, size);
      return true;
    }
    const InflateResult result = read(std::span(row, size));
    if (result.status != InflateStatus::ok) {
      failure = result.status;
      return false;
    }
    if (result.produced < size) {
      std::memset(row + result.produced, 0, size - result.produced);
      streamEnded = true;
    }
    return true;
  };

  PngExpander expander(header_, colours_, bits);
  const unsigned distance = header_.filterDistance();
  const std::size_t widestRow = header_.rowBytes(std::uint32_t(header_.width)) + 1;
  std::vector<std::uint8_t> rowPair(2 * widestRow);
  const bool interlaced = header_.interlace != 0;
  const int firstPass = interlaced ? 0 : wholeImagePass;
  const int endPass = interlaced ? wholeImagePass : wholeImagePass + 1;
  for (int p = firstPass; p < endPass && failure == InflateStatus::ok; ++p) {
    const std::uint32_t columns = p == wholeImagePass ? std::uint32_t(header_.width) : header_.passColumns(p);
    const std::uint32_t rows = p == wholeImagePass ? std::uint32_t(header_.height) : header_.passRows(p);
    // Passes without pixels store no rows.
    if (columns == 0 || rows == 0) continue;
    const std::size_t rowBytes = header_.rowBytes(columns);
    std::uint8_t* current = rowPair.data();
    std::uint8_t* previous = rowPair.data() + widestRow;
    for (std::uint32_t r = 0; r < rows; ++r) {
      if (!nextRow(current, rowBytes + 1)) break;
      // Unknown filter types are kept as stored in plain images but end an
      // interlaced one.
      if (!unfilterRow(current, r ? previous + 1 : nullptr, rowBytes, distance, interlaced)) return RowsOutcome::failed;
      if (!expander.expandRow(p, r, current + 1)) return RowsOutcome::failed;
      std::swap(current, previous);
    }
  }
  if (failure == InflateStatus::ok && !streamEnded) failure = checkStreamEnd(read);
  if (failure == InflateStatus::ok) return RowsOutcome::decoded;
  // The own inflater refuses the incomplete Huffman codes that zlib lets
  // through (a lone one-bit code, or no distance codes at all); zlib, when
  // present, gets those streams, row by row as well, so the images decoded
  // are the same as when zlib was asked first. Every other fault zlib
  // refuses as well.
  return failure == InflateStatus::incompleteCode && zlibFound_ ? RowsOutcome::askZlib : RowsOutcome::failed;
}

// After the last row the stream may still produce the filter bytes of
// interlace passes without columns, which a complete file does not store
// but which fit the size the header implies; anything beyond is an error.
InflateStatus PngDecoder::checkStreamEnd(const ReadInflated& read) const {
  const std::uint64_t allowed = static_cast<std::uint64_t>(expectedSize_) - storedFilteredSize(header_);
  std::uint64_t extra = 0;
  std::array<std::uint8_t, 4096> scratch;
  for (;;) {
    const InflateResult result = read(scratch);
    if (result.status != InflateStatus::ok) return result.status;
    extra += result.produced;
    if (extra > allowed) return InflateStatus::outputOverflow;
    if (result.produced < scratch.size()) return InflateStatus::ok;
  }
}

}  // namespace imaging::png
