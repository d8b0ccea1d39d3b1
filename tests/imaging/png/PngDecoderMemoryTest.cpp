// The own decoder's peak memory on large pictures: the image it makes plus a
// few rows, whatever the depth, the shape or the interlacing. Measured in a
// child process, so the figure is the decode's alone.
#include "DeflateStreamWriter.h"
#include "PngTestSupport.h"

#include "imaging/codecs/png/PngFormat.h"
#include "imaging/codecs/png/PngStreamLoader.h"
#include "imaging/support/PeakMemoryInChild.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace pngtest;
using imaging::png::BgraImage;
using imaging::png::PngHeader;

// Filtered rows (filter None) of every pass the header stores, each row's
// samples counting up from the pass and row number, so the rows differ but
// compress well.
Bytes filteredRows(const PngHeader& header) {
  Bytes rows;
  const int firstPass = header.interlace ? 0 : imaging::png::wholeImagePass;
  const int endPass = header.interlace ? imaging::png::wholeImagePass : imaging::png::wholeImagePass + 1;
  for (int pass = firstPass; pass < endPass; ++pass) {
    const bool whole = pass == imaging::png::wholeImagePass;
    const std::uint32_t columns = whole ? std::uint32_t(header.width) : header.passColumns(pass);
    const std::uint32_t count = whole ? std::uint32_t(header.height) : header.passRows(pass);
    if (columns == 0 || count == 0) continue;
    const std::size_t rowBytes = header.rowBytes(columns);
    for (std::uint32_t r = 0; r < count; ++r) {
      rows.push_back(0);
      for (std::size_t i = 0; i < rowBytes; ++i) rows.push_back(static_cast<std::uint8_t>(i + r + pass));
    }
  }
  return rows;
}

TEST(PngDecoderMemory, PeakStaysNearTheImage) {
  struct Case {
    const char* name;
    PngHeader header;
  };
  const Case cases[] = {
      {"16-bit RGBA 2048 x 2048", {2048, 2048, 16, imaging::png::colourRgba, 0}},
      {"8-bit RGBA 1 x 4194304", {1, 4194304, 8, imaging::png::colourRgba, 0}},
      {"8-bit RGBA 2048 x 2048 interlaced", {2048, 2048, 8, imaging::png::colourRgba, 1}},
      {"16-bit grey and alpha 2048 x 2048 interlaced", {2048, 2048, 16, imaging::png::colourGreyAlpha, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PngHeader& h = c.header;
    const Bytes png = PngBuilder()
                          .header(h.width, h.height, h.bitDepth, h.colourType, h.interlace)
                          .imageData(filteredRows(h))
                          .end()
                          .bytes();
    const auto imageBytes = static_cast<long long>(h.width) * h.height * 4;
    {
      // The picture decodes (and so the measured run does the whole work).
      BgraImage image;
      ASSERT_TRUE(imaging::png::loadPngStream(png, image));
      ASSERT_TRUE(image.hasImage());
    }
    const long long grown = test::peakGrowthInChild([&] {
      BgraImage image;
      if (!imaging::png::loadPngStream(png, image) || !image.hasImage()) ::_exit(2);
    });
    ASSERT_GE(grown, 0);
    // The image, and room for the rows, the window, the allocator's rounding
    // and a sanitizer's shadow of the image (an eighth of it). Holding the
    // whole inflated data would add at least the image's size again.
    EXPECT_LT(grown, imageBytes + imageBytes * 2 / 5) << "the image is " << imageBytes << " bytes";
  }
}

// Image data only zlib takes (its one distance code is a lone one-bit code,
// which the own inflater refuses as incomplete) goes to zlib, which inflates
// it row by row too: the peak is the image's, never the image's and the
// whole inflated data's (here twice the image).
TEST(PngDecoderMemory, StreamsOnlyZlibTakesStayNearTheImage) {
  const PngHeader header{2048, 2048, 16, imaging::png::colourRgba, 0};
  const std::size_t inflated = std::size_t(header.height) * (header.rowBytes(std::uint32_t(header.width)) + 1);
  // All zero: filter None and transparent black, a zero literal then runs of
  // 258 at distance 1. Codes: literal 0 "0", end of block "10", length 258 "11".
  std::vector<std::uint8_t> literalLengths(286, 0);
  literalLengths[0] = 1;
  literalLengths[256] = literalLengths[285] = 2;
  const DynamicBlock block{literalLengths, {1}, {}};
  const auto codes = canonicalCodes(literalLengths);
  DeflateStreamWriter w;
  writeDynamicHeader(w, block);
  w.code(codes[0], 1);
  for (std::size_t i = 0; i < (inflated - 1) / 258; ++i) {
    w.code(codes[285], 2);
    w.code(0, 1);
  }
  for (std::size_t i = 0; i < (inflated - 1) % 258; ++i) w.code(codes[0], 1);
  w.code(codes[256], 2);
  const std::uint32_t adler = std::uint32_t(inflated % 65521) << 16 | 1;  // zeros only: a stays 1, b counts them
  for (int shift = 24; shift >= 0; shift -= 8) w.rawByte(static_cast<std::uint8_t>(adler >> shift));
  const Bytes png = PngBuilder()
                        .header(header.width, header.height, header.bitDepth, header.colourType, header.interlace)
                        .chunk("IDAT", w.bytes())
                        .end()
                        .bytes();
  {
    BgraImage image;
    ASSERT_TRUE(imaging::png::loadPngStream(png, image));
    ASSERT_TRUE(image.hasImage());
    EXPECT_EQ(image.pixel(2047, 2047), 0u);
  }
  const long long grown = test::peakGrowthInChild([&] {
    BgraImage image;
    if (!imaging::png::loadPngStream(png, image) || !image.hasImage()) ::_exit(2);
  });
  ASSERT_GE(grown, 0);
  const auto imageBytes = static_cast<long long>(header.width) * header.height * 4;
  EXPECT_LT(grown, imageBytes + imageBytes * 2 / 5) << "the image is " << imageBytes << " bytes";
}

}  // namespace
