// The decoders this folder calls but does not own: the PNG decoder and the
// GDI+ bridge. The loaders reach them through these interfaces so that the
// loading order can be exercised with any implementation; PlatformPngDecoder
// is the one used until the engine's own PNG decoder is wired in.
#pragma once

#include "imaging/load/DibHost.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace imaging {

class PngDecoder {
 public:
  virtual ~PngDecoder() = default;
  // True when the file (an open descriptor) carries the PNG signature; the
  // DIB then holds the decoded image or stays empty. False: not a PNG.
  virtual bool LoadFile(int fileHandle, const std::string& fileName, DibHost& dibClass, std::uintptr_t globalToken) = 0;
  // As LoadFile, for streamLength bytes from streamOffset.
  virtual bool LoadStream(std::span<const std::uint8_t> stream, DibHost& dibClass, std::size_t streamOffset,
                          std::size_t streamLength, std::uintptr_t globalToken) = 0;
};

class GdiplusBridge {
 public:
  virtual ~GdiplusBridge() = default;
  virtual bool isEnabled() const = 0;
  // Decodes the file (fileName not empty) or the bytes into the DIB and sets
  // imgPNG; true on success.
  virtual bool LoadWithGDIplus(const std::string& fileName, std::span<const std::uint8_t> inStream, DibHost& dib,
                               std::uintptr_t gdiToken) = 0;
  // Encodes the DIB as PNG into outStream; true on success.
  virtual bool SaveToPNG(DibHost& dib, std::vector<std::uint8_t>& outStream, std::uintptr_t gdiToken) = 0;
};

// True when the bytes from offset start with the 8-byte PNG signature.
bool hasPngSignature(std::span<const std::uint8_t> bytes, std::size_t offset);

// PNG through Qt's image reader (the platform picture loader reads no PNG):
// recognises the signature, decodes with alpha and sets imgPNG.
class PlatformPngDecoder final : public PngDecoder {
 public:
  bool LoadFile(int fileHandle, const std::string& fileName, DibHost& dibClass, std::uintptr_t globalToken) override;
  bool LoadStream(std::span<const std::uint8_t> stream, DibHost& dibClass, std::size_t streamOffset,
                  std::size_t streamLength, std::uintptr_t globalToken) override;
};

// Reads a whole open file from its start; false on any read error.
bool readWholeFile(int fileHandle, std::vector<std::uint8_t>& bytes);

}  // namespace imaging
