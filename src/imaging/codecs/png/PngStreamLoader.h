// The top level of PNG decoding shared by both entry points (byte range and
// open file): the signature test, the optional first route through another
// decoder (the GDI+ bridge), then the own chunk parser.
#pragma once

#include "imaging/codecs/png/PngPixelSink.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace imaging::png {

// True when the bytes start with the 8-byte PNG signature.
bool hasPngSignature(std::span<const std::uint8_t> bytes);

// A decoder tried before the own route; it fills the sink (and sets its alpha
// and imgPNG) and returns true, or returns false and leaves the sink empty.
// Empty function: no such route.
using FirstRoute = std::function<bool()>;

// Decodes the PNG in png (read in place). Returns false when png is not PNG
// (sink untouched); otherwise true, with the sink holding the image or empty.
bool loadPngStream(std::span<const std::uint8_t> png, PngPixelSink& sink, const FirstRoute& firstRoute = {});

// The same for an open, readable file descriptor; the file position moves.
bool loadPngFile(int fileHandle, PngPixelSink& sink, const FirstRoute& firstRoute = {});

}  // namespace imaging::png
