// The part of a PNG file Qt's reader is given: everything up to the end of
// its image data, and an IEND chunk after it.
//
// libpng reads and checks every byte of a file, IDAT chunks after the last
// row included, before it hands back the image: a 1x1 picture followed by a
// gigabyte of IDAT data costs seconds there. What follows the image data can
// only be ancillary chunks (text, time), which no picture shows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// The most zlib data the rows of a PNG header can be stored in: four times
// their filtered size and a megabyte. A deflate encoder writes at most a few
// bytes per 64 KiB (stored blocks) or one per row (a flush at each row) beyond
// the data itself; nothing a real encoder writes comes near the figure, and
// the data beyond it cannot change a decoded row.
std::uint64_t pngImageDataCeiling(std::span<const std::uint8_t> headerData);

// The PNG in bytes (from its signature), cut after its image data (the IDAT
// chunks, from the first one that would pass pngImageDataCeiling on dropped) and ended with
// IEND. nullopt when nothing would be cut (the bytes can be given as they
// are) or the chunks cannot be followed (the reader then judges the file).
std::optional<std::vector<std::uint8_t>> pngUpToImageDataEnd(std::span<const std::uint8_t> bytes);

// The same for an open file read from its start, reading only the chunks
// kept: the dropped IDAT chunks and what follows the image data are never
// read. Also a copy when nothing is cut, so the file is read once. nullopt
// when the file cannot be read or its chunks cannot be followed.
std::optional<std::vector<std::uint8_t>> readPngUpToImageDataEnd(int fileHandle);

}  // namespace platform
