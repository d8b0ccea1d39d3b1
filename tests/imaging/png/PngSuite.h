// The PNG suite as test data: its files, the reference pixels in the
// decoder's terms, and what the decoder's rules say about the broken files.
#pragma once

#include "PngTestSupport.h"

#include <string>
#include <vector>

namespace pngtest {

struct SuiteFile {
  std::string name;
  Bytes bytes;
  std::filesystem::path path;
};

std::filesystem::path suiteDir();
std::vector<SuiteFile> suiteFiles();
// How a 16-bit tRNS key is compared: the own decoder looks at high bytes
// only; other decoders compare whole samples.
enum class KeyRule { highBytes, fullSamples };
std::vector<std::uint32_t> expectedPixels(const SuiteFile& file, KeyRule keys = KeyRule::highBytes);

enum class Outcome { decodes, notPng, noImage };
Outcome expectedOutcome(const std::string& name, bool zlibPresent);

}  // namespace pngtest
