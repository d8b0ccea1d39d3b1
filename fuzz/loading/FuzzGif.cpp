// GIF data of any shape: the block walk, the single-frame rebuild and the
// palette recovery over the platform picture loader.
#include "imaging/codecs/gif/cGIFparser.h"
#include "imaging/dib/c32bppDIB.h"
#include "imaging/load/EngineSeams.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  imaging::c32bppDIB dib;
  imaging::DibAdapter host(dib);
  imaging::cGIFparser().LoadStream(std::span<const std::uint8_t>(data, size), host);
  return 0;
}
