// Finds the system zlib at run time. The image engine works without zlib (the
// PNG decoder then inflates on its own and checks no CRC), so the library is
// looked up with dlopen on every use instead of being linked in.
#pragma once

#include <string>
#include <vector>

namespace imaging::zlib {

// Which library a search found; the encoder adds zlibHasCompress2 to it.
enum ZlibKind : int {
  zlibNone = 0,
  zlibPlain = 1,      // "libz.so", the development link name
  zlibVersioned = 2,  // "libz.so.1", the runtime name, preferred
};
inline constexpr int zlibHasCompress2 = 32;

struct ZlibLocation {
  std::string libraryName;
  int kind = zlibNone;
  // x86-64 has a single C calling convention, so every library found is
  // called the caller-cleans way (through cCDECL); no code probe is needed.
  bool isCdecl = false;
  bool hasCompress2 = false;
};

// Tries "libz.so.1" (kind 2), then "libz.so" (kind 1). A library counts only
// when it exports "crc32". With checkOnly the search stops at the first such
// library and does not fill isCdecl. The library is released again before
// returning; callers load it themselves. Returns whether one was found.
bool LocateZlib(bool checkOnly, ZlibLocation& found);

// One candidate of the search, in the order tried.
struct ZlibCandidate {
  std::string libraryName;
  int kind = zlibNone;
};

// Replaces the list of libraries the search tries while it lives, so a run can
// behave as if zlib were missing (an empty list) or try stand-in libraries.
// Used by tests and by velmora-imgtool's --no-zlib; nothing in the program
// reads it from the environment or the settings. Scopes nest.
class ScopedZlibSearch {
 public:
  explicit ScopedZlibSearch(std::vector<ZlibCandidate> candidates);
  ~ScopedZlibSearch();
  ScopedZlibSearch(const ScopedZlibSearch&) = delete;
  ScopedZlibSearch& operator=(const ScopedZlibSearch&) = delete;

 private:
  std::vector<ZlibCandidate> previous_;
  bool hadPrevious_ = false;
};

// The search finds nothing while this lives.
class ScopedZlibHidden : public ScopedZlibSearch {
 public:
  ScopedZlibHidden() : ScopedZlibSearch({}) {}
};

}  // namespace imaging::zlib
