// Signature test and route choice for PNG decoding.
#include "imaging/codecs/png/PngStreamLoader.h"

#include "imaging/codecs/png/PngDecoder.h"
#include "imaging/codecs/png/PngFormat.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace imaging::png {
namespace {

// Files this short cannot hold a PNG with an image; the loader above refuses
// anything of 56 bytes or less before any decoder runs.
constexpr std::uint64_t minimumFileLength = 57;
constexpr std::size_t signatureProbeLength = 58;

bool readFromStart(int file, std::uint8_t* target, std::size_t count) {
  if (lseek(file, 0, SEEK_SET) != 0) return false;
  while (count > 0) {
    const ssize_t got = read(file, target, count);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    target += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

bool hasPngSignature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= pngSignature.size() && std::equal(pngSignature.begin(), pngSignature.end(), bytes.begin());
}

bool loadPngStream(std::span<const std::uint8_t> png, PngPixelSink& sink, const FirstRoute& firstRoute) {
  if (!hasPngSignature(png)) return false;
  if (firstRoute && firstRoute()) return true;
  StreamChunkSource source(png);
  PngDecoder().decode(source, sink);
  return true;
}

bool loadPngFile(int fileHandle, PngPixelSink& sink, const FirstRoute& firstRoute) {
  struct stat info {};
  if (fstat(fileHandle, &info) != 0 || static_cast<std::uint64_t>(info.st_size) < minimumFileLength) return false;
  // The first 58 bytes, or the whole file when it is shorter.
  std::array<std::uint8_t, signatureProbeLength> probe{};
  const auto probeLength = std::min<std::uint64_t>(probe.size(), static_cast<std::uint64_t>(info.st_size));
  if (!readFromStart(fileHandle, probe.data(), static_cast<std::size_t>(probeLength))) return false;
  if (!hasPngSignature(probe)) return false;
  if (firstRoute && firstRoute()) return true;
  FileChunkSource source(fileHandle);
  PngDecoder().decode(source, sink);
  return true;
}

}  // namespace imaging::png
