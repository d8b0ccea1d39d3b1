// The own decoder's peak memory on large pictures: the image it makes plus a
// few rows, whatever the depth, the shape or the interlacing. Measured in a
// child process, so the figure is the decode's alone.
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

}  // namespace
