// The engine's own PNG decoder: walks the chunks, inflates the image data
// (with the own inflater; zlib, when present, takes the streams it refuses),
// unfilters, and writes premultiplied pixels into a PngPixelSink.
#pragma once

#include "imaging/bridges/zlib/ZlibBridge.h"
#include "imaging/codecs/png/Inflater.h"
#include "imaging/codecs/png/PngChunkSource.h"
#include "imaging/codecs/png/PngExpander.h"
#include "imaging/codecs/png/PngFormat.h"
#include "imaging/codecs/png/PngPixelSink.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace imaging::png {

class PngDecoder {
 public:
  // Walks the chunks after the signature and decodes. On success the sink
  // holds the image, marked with its alpha and imgPNG; on any failure the
  // sink is left empty. Returns whether an image was decoded.
  bool decode(PngChunkSource& source, PngPixelSink& sink);

 private:
  // What each chunk handler decides: go on, stop the walk at IEND, or fail.
  enum class Walk { next, end, fail };
  Walk handleChunk(const PngChunk& chunk);
  bool crcMatches(const PngChunk& chunk);
  Walk handleHeader(const PngChunk& chunk);
  Walk handlePalette(const PngChunk& chunk);
  void handleTransparency(const PngChunk& chunk);
  Walk handleImageData(const PngChunk& chunk);
  bool decodeImage(PngPixelSink& sink);
  enum class RowsOutcome { decoded, failed, askZlib };
  // The next bytes of the inflated image data, as StreamInflater::read.
  using ReadInflated = std::function<InflateResult(std::span<std::uint8_t>)>;
  RowsOutcome decodeRows(std::uint8_t* bits, const ReadInflated& read);
  InflateStatus checkStreamEnd(const ReadInflated& read) const;

  zlib::ZlibBridge zlib_;
  bool zlibFound_ = false;
  bool headerSeen_ = false;
  PngHeader header_;
  std::int32_t expectedSize_ = 0;
  PngColourInfo colours_;
  std::vector<std::uint8_t> collected_;  // IDAT bytes of all chunks
  std::uint64_t dataLength_ = 0;
  std::uint64_t dataCeiling_ = 0;  // the most image data read for the header
};

}  // namespace imaging::png
