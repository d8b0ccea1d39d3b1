// The run-time search for zlib shared by the PNG decoder, the encoder and the
// DIB's isZlibEnabled.
#include "imaging/bridges/zlib/LocateZlib.h"

#include <dlfcn.h>

#include <optional>
#include <utility>

namespace imaging::zlib {
namespace {

// The versioned runtime name is tried first: it is what every system with
// zlib installed has; the bare name exists only with the development files.
const std::vector<ZlibCandidate>& defaultCandidates() {
  static const std::vector<ZlibCandidate> names{{"libz.so.1", zlibVersioned}, {"libz.so", zlibPlain}};
  return names;
}

// The override of ScopedZlibSearch; empty optional = the default list. The
// program is single-threaded, so a plain static is enough.
std::optional<std::vector<ZlibCandidate>>& searchOverride() {
  static std::optional<std::vector<ZlibCandidate>> candidates;
  return candidates;
}

class LibraryHandle {
 public:
  explicit LibraryHandle(const std::string& name) : handle_(dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~LibraryHandle() {
    if (handle_) dlclose(handle_);
  }
  LibraryHandle(const LibraryHandle&) = delete;
  LibraryHandle& operator=(const LibraryHandle&) = delete;
  explicit operator bool() const { return handle_ != nullptr; }
  bool exports(const char* symbol) const { return handle_ && dlsym(handle_, symbol) != nullptr; }

 private:
  void* handle_;
};

}  // namespace

bool LocateZlib(bool checkOnly, ZlibLocation& found) {
  found = ZlibLocation{};
  const auto& override = searchOverride();
  const auto& candidates = override ? *override : defaultCandidates();
  for (const auto& candidate : candidates) {
    LibraryHandle library(candidate.libraryName);
    if (!library) continue;
    const bool hasCompress2 = library.exports("compress2");
    // A library without crc32 is not a zlib we can use for PNG at all.
    if (!library.exports("crc32")) continue;
    found.libraryName = candidate.libraryName;
    found.kind = candidate.kind;
    found.hasCompress2 = hasCompress2;
    if (!checkOnly) found.isCdecl = true;
    return true;
  }
  return false;
}

ScopedZlibSearch::ScopedZlibSearch(std::vector<ZlibCandidate> candidates) {
  auto& override = searchOverride();
  if (override) {
    hadPrevious_ = true;
    previous_ = std::move(*override);
  }
  override = std::move(candidates);
}

ScopedZlibSearch::~ScopedZlibSearch() {
  auto& override = searchOverride();
  if (hadPrevious_)
    override = std::move(previous_);
  else
    override.reset();
}

}  // namespace imaging::zlib
