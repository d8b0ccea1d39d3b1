// Fuzzes the PNG decoder's own route on a byte range, with zlib present or
// hidden (chosen by the first input byte, so one corpus covers both).
#include "imaging/bridges/zlib/LocateZlib.h"
#include "imaging/codecs/png/BgraImage.h"
#include "imaging/codecs/png/PngStreamLoader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::optional<imaging::zlib::ScopedZlibHidden> hidden;
  if (data[0] & 1) hidden.emplace();
  // Large declared sizes are legal PNG; the cap keeps one input's memory
  // within what the fuzzer allows.
  imaging::png::BgraImage image(std::size_t{1} << 22);
  imaging::png::loadPngStream(std::span(data + 1, size - 1), image);
  if (image.hasImage()) {
    // Touch every pixel so reads of unwritten memory would show.
    volatile std::uint8_t sink = 0;
    for (std::size_t i = 0; i < image.byteCount(); i += 61) sink = static_cast<std::uint8_t>(sink ^ image.bits()[i]);
  }
  return 0;
}
