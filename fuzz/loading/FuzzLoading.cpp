// The whole loading sequence on a byte array, keeping the bytes, then the
// icon size listing and a re-decode from the kept bytes, as the property
// page does.
#include "imaging/dib/c32bppDIB.h"
#include "imaging/load/DibLoading.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::vector<std::uint8_t> bytes(data + 2, data + size);
  imaging::c32bppDIB dib;
  // Half the inputs run without the graphics library, so the engine's own
  // PNG decoder is reached too.
  if (data[0] & 1) dib.setGDIplusEnabled(false);
  const std::int64_t start = data[1] % 8;
  if (imaging::LoadPicture_Stream(dib, bytes, 0, 0, start, 0, true, 32)) {
    std::vector<imaging::IconSize> sizes;
    if (imaging::SourceIconSizes(dib, sizes) > 1) imaging::LoadPicture_FromOrignalFormat(dib, 16, 16, 4);
  }
  return 0;
}
