// Where SaveToStream_PNG finds the engine's own PNG encoder. The codec
// library installs its encoder here once (cPNGwriter's EncodePNG with no
// file name); until one is installed, saving a PNG without the graphics
// library fails cleanly.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace imaging {

class c32bppDIB;

using PngEncoder = std::function<bool(const c32bppDIB& dib, std::vector<std::uint8_t>& outStream)>;

// Installs the encoder (an empty function removes it).
void setPngEncoder(PngEncoder encoder);
const PngEncoder& pngEncoder();

}  // namespace imaging
