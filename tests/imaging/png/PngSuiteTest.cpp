// Conformance: every image of the PNG suite decodes to the suite's reference
// pixels, with zlib present and hidden; the broken x* files fail as the
// decoder's rules say, and nothing crashes.
#include "PngSuite.h"
#include "PngTestSupport.h"

#include "imaging/bridges/zlib/LocateZlib.h"
#include "imaging/codecs/png/PngEncoder.h"
#include "imaging/codecs/png/PngFormat.h"
#include "imaging/codecs/png/PngStreamLoader.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

using namespace pngtest;
namespace fs = std::filesystem;
using imaging::png::BgraImage;

void checkSuite(bool zlibPresent) {
  std::optional<imaging::zlib::ScopedZlibHidden> hidden;
  if (!zlibPresent) hidden.emplace();
  const auto files = suiteFiles();
  ASSERT_GE(files.size(), 170u) << "PNG suite not found in " << suiteDir();
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    BgraImage image;
    const bool isPng = imaging::png::loadPngStream(file.bytes, image);
    switch (expectedOutcome(file.name, zlibPresent)) {
      case Outcome::notPng:
        EXPECT_FALSE(isPng);
        break;
      case Outcome::noImage:
        EXPECT_TRUE(isPng);
        EXPECT_FALSE(image.hasImage());
        break;
      case Outcome::decodes: {
        EXPECT_TRUE(isPng);
        ASSERT_TRUE(image.hasImage());
        EXPECT_EQ(image.imageType(), imaging::png::imgPNG);
        const auto expected = expectedPixels(file);
        const auto actual = topDownPixels(image);
        ASSERT_EQ(actual.size(), expected.size());
        std::size_t mismatches = 0, first = 0;
        for (std::size_t i = 0; i < actual.size(); ++i)
          if (actual[i] != expected[i] && mismatches++ == 0) first = i;
        EXPECT_EQ(mismatches, 0u) << "first at pixel " << first << ": got " << std::hex << actual[first]
                                  << " want " << expected[first];
      }
    }
  }
}

TEST(PngSuite, DecodesEveryFileWithZlib) { checkSuite(true); }
TEST(PngSuite, DecodesEveryFileWithoutZlib) { checkSuite(false); }

// Saving and loading again must not change a single premultiplied pixel,
// whatever colour model the encoder picks for the image.
TEST(PngSuite, EncodedImagesDecodeToTheSamePixels) {
  std::map<int, int> colourTypes;
  for (const auto& file : suiteFiles()) {
    if (expectedOutcome(file.name, true) != Outcome::decodes) continue;
    SCOPED_TRACE(file.name);
    const BgraImage original = decodeOwn(file.bytes);
    ASSERT_TRUE(original.hasImage());
    Bytes encoded;
    imaging::png::PngEncoding chosen;
    ASSERT_TRUE(imaging::png::encodePng({original.bits(), original.width(), original.height(), original.alpha()},
                                        encoded, &chosen));
    ++colourTypes[chosen.colourType];
    const BgraImage again = decodeOwn(encoded);
    ASSERT_TRUE(again.hasImage());
    EXPECT_EQ(topDownPixels(again), topDownPixels(original));
  }
  // The suite exercises every model the encoder has.
  for (int type : {0, 2, 3, 6}) EXPECT_GT(colourTypes[type], 0) << "colour type " << type;
}

}  // namespace
