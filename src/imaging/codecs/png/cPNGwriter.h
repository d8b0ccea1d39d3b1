// cPNGwriter: the engine's own PNG encoder for c32bppDIB, used by
// SaveToStream_PNG when GDI+ cannot save.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

class c32bppDIB;

class cPNGwriter {
 public:
  // Encodes cHost into outStream. FileName must be empty: the engine only
  // writes PNGs to arrays. False, with outStream emptied, when the DIB has
  // no image, zlib is missing or encoding fails.
  bool EncodePNG(const c32bppDIB& cHost, const std::string& FileName, std::vector<std::uint8_t>& outStream);
};

// Installs cPNGwriter as the encoder behind c32bppDIB::SaveToStream_PNG.
// Idempotent; the PNG decoder calls it, and so may anyone who saves first.
void installPngWriter();

}  // namespace imaging
