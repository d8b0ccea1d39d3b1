// Icon and cursor files of any shape: the directory walk, the entry choice,
// every bitmap depth, the mask and the PNG entries. The first three bytes
// pick the wanted width, height and bit depth; the rest is the file.
#include "imaging/codecs/ico/cICOparser.h"
#include "imaging/dib/c32bppDIB.h"
#include "imaging/load/EngineSeams.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  std::vector<std::uint8_t> bytes(data + 3, data + size);
  imaging::c32bppDIB dib;
  imaging::DibAdapter host(dib);
  imaging::EnginePngDecoder png;
  imaging::cICOparser parser(&png);
  std::size_t length = 0;
  parser.LoadStream(bytes, data[0], data[1], &host, 0, length, data[2] % 33);
  // Directory-only mode reads the same bytes (left as they were: the parser
  // corrects a copy).
  imaging::cICOparser listing;
  listing.LoadStream(bytes, 32, 32, nullptr, 0, 32);
  for (int i = 0; i <= listing.IconCount() + 1; ++i) {
    (void)listing.ColorCount(i);
    (void)listing.ColorByteOffset(i);
  }
  return 0;
}
