// Bitmap data of any shape: the 32-bit reader (both row orders) and the
// platform picture route for everything else.
#include "imaging/codecs/bmp/cBMPparser.h"
#include "imaging/dib/c32bppDIB.h"
#include "imaging/load/EngineSeams.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  imaging::c32bppDIB dib;
  imaging::DibAdapter host(dib);
  imaging::cBMPparser().LoadStream(std::span<const std::uint8_t>(data, size), host);
  return 0;
}
