// Conformance: every image of the PNG suite decodes to the suite's reference
// pixels, with zlib present and hidden; the broken x* files fail as the
// decoder's rules say, and nothing crashes.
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

fs::path suiteDir() { return testDataDir() / "pngsuite"; }

struct SuiteFile {
  std::string name;
  Bytes bytes;
};

std::vector<SuiteFile> suiteFiles() {
  std::vector<SuiteFile> files;
  for (const auto& entry : fs::directory_iterator(suiteDir() / "png"))
    if (entry.path().extension() == ".png") files.push_back({entry.path().stem().string(), readFile(entry.path())});
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return files;
}

// The suite's reference in the decoder's terms: 16-bit samples keep their
// high byte, and a 16-bit tRNS key compares high bytes only, so every pixel
// whose high bytes match the key is transparent. Premultiplied at the end.
std::vector<std::uint32_t> expectedPixels(const SuiteFile& file) {
  const auto header = *findChunk(file.bytes, "IHDR");
  const std::uint8_t depth = header[8], colourType = header[9];
  auto rgba = readJsonNumbers(suiteDir() / "json" / (file.name + ".json"));
  if (depth == 16) {
    const auto trns = findChunk(file.bytes, "tRNS");
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
      for (int c = 0; c < 4; ++c) rgba[i + c] >>= 8;
      if (trns && colourType == 0 && trns->size() >= 2) rgba[i + 3] = rgba[i] == (*trns)[0] ? 0 : 255;
      if (trns && colourType == 2 && trns->size() >= 6)
        rgba[i + 3] = rgba[i] == (*trns)[0] && rgba[i + 1] == (*trns)[2] && rgba[i + 2] == (*trns)[4] ? 0 : 255;
    }
  }
  return premultiplyRgba(rgba);
}

enum class Outcome { decodes, notPng, noImage };

// The broken files, by the decoder's rules. A CRC is only checked with zlib.
Outcome expectedOutcome(const std::string& name, bool zlibPresent) {
  static const std::map<std::string, Outcome> broken{
      {"xs1n0g01", Outcome::notPng},  {"xs2n0g01", Outcome::notPng},  {"xs4n0g01", Outcome::notPng},
      {"xs7n0g01", Outcome::notPng},  {"xcrn0g04", Outcome::notPng},  {"xlfn0g04", Outcome::notPng},
      {"xc1n0g08", Outcome::noImage}, {"xc9n2c08", Outcome::noImage}, {"xd0n2c08", Outcome::noImage},
      {"xd3n2c08", Outcome::noImage}, {"xd9n2c08", Outcome::noImage}, {"xdtn0g01", Outcome::noImage},
  };
  if (name == "xcsn0g01" || name == "xhdn0g08") return zlibPresent ? Outcome::noImage : Outcome::decodes;
  const auto it = broken.find(name);
  return it == broken.end() ? Outcome::decodes : it->second;
}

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
