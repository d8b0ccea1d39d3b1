// cPNGparser: the PNG decoder of the image engine as the loaders call it.
// Tries GDI+ first when it is available, then the engine's own decoder, and
// fills a c32bppDIB. One instance decodes one image per call.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace imaging {

class c32bppDIB;

class cPNGparser {
 public:
  // FileHandle: an open, readable file descriptor of FileName, read from its
  // start (its position moves). True when the file starts with the PNG
  // signature; the DIB then holds the image, or is empty when it could not
  // be decoded. False (DIB untouched): not a PNG.
  bool LoadFile(int FileHandle, const std::string& FileName, c32bppDIB& dibClass, int& GlobalToken);
  // The same for Stream[streamOffset, streamOffset + streamLength), read in
  // place; a range reaching past the array is cut at its end.
  bool LoadStream(std::span<const std::uint8_t> Stream, c32bppDIB& dibClass, std::int64_t streamOffset,
                  std::int64_t streamLength, int& GlobalToken);
};

}  // namespace imaging
