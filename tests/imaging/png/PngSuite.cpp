#include "PngSuite.h"

#include <algorithm>
#include <map>

namespace pngtest {
namespace fs = std::filesystem;

fs::path suiteDir() { return testDataDir() / "pngsuite"; }

std::vector<SuiteFile> suiteFiles() {
  std::vector<SuiteFile> files;
  for (const auto& entry : fs::directory_iterator(suiteDir() / "png"))
    if (entry.path().extension() == ".png") files.push_back({entry.path().stem().string(), readFile(entry.path()), entry.path()});
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return files;
}

// The suite's reference in the decoder's terms: 16-bit samples keep their
// high byte, and a 16-bit tRNS key compares high bytes only, so every pixel
// whose high bytes match the key is transparent (KeyRule::highBytes; the
// suite's own full 16-bit comparison with KeyRule::fullSamples). Premultiplied
// at the end.
std::vector<std::uint32_t> expectedPixels(const SuiteFile& file, KeyRule keys) {
  const auto header = *findChunk(file.bytes, "IHDR");
  const std::uint8_t depth = header[8], colourType = header[9];
  auto rgba = readJsonNumbers(suiteDir() / "json" / (file.name + ".json"));
  if (depth == 16) {
    const auto trns = keys == KeyRule::highBytes ? findChunk(file.bytes, "tRNS") : std::nullopt;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
      for (int c = 0; c < 4; ++c) rgba[i + c] >>= 8;
      if (trns && colourType == 0 && trns->size() >= 2) rgba[i + 3] = rgba[i] == (*trns)[0] ? 0 : 255;
      if (trns && colourType == 2 && trns->size() >= 6)
        rgba[i + 3] = rgba[i] == (*trns)[0] && rgba[i + 1] == (*trns)[2] && rgba[i + 2] == (*trns)[4] ? 0 : 255;
    }
  }
  return premultiplyRgba(rgba);
}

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

}  // namespace pngtest
