#include "platform/picture/PngImageDataEnd.h"

#include <algorithm>
#include <array>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<std::uint8_t, 12> kIend{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
constexpr std::uint64_t kChunkFraming = 12;  // length, type, CRC
constexpr std::uint32_t kIhdrLength = 13;

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
bool typeIs(const std::uint8_t* header, const char* type) { return std::equal(type, type + 4, header + 4); }

// Reads count bytes at offset into target; false when they are not all there.
using ReadAt = std::function<bool(std::uint64_t offset, std::uint8_t* target, std::size_t count)>;

// Follows the chunks of a PNG of total bytes through read and copies the ones
// kept. nullopt when the chunks cannot be followed, or when nothing would be
// cut and onlyWhenCut.
std::optional<std::vector<std::uint8_t>> keptChunks(std::uint64_t total, const ReadAt& read, bool onlyWhenCut) {
  std::vector<std::uint8_t> kept(kSignature.begin(), kSignature.end());
  std::uint64_t at = kSignature.size();
  std::uint64_t ceiling = 0;
  std::uint64_t imageData = 0;
  bool inImageData = false;
  bool first = true;
  for (;;) {
    std::uint8_t header[8];
    if (total - at < kChunkFraming || !read(at, header, sizeof header)) return std::nullopt;
    const std::uint64_t length = bigEndian32(header);
    if (length > total - at - kChunkFraming) return std::nullopt;
    const bool idat = typeIs(header, "IDAT");
    if (first && (!typeIs(header, "IHDR") || length != kIhdrLength)) return std::nullopt;
    if (typeIs(header, "IEND")) {
      if (onlyWhenCut) return std::nullopt;  // nothing after the image data to leave out
      break;
    }
    // The image data ends at the first other chunk after it, or before the
    // chunk that would take it past the ceiling: that chunk is not read, so
    // one chunk claiming gigabytes costs nothing.
    if ((inImageData && !idat) || (idat && length > ceiling - imageData)) break;
    inImageData = idat;
    if (idat) imageData += length;
    const std::size_t start = kept.size();
    kept.resize(start + static_cast<std::size_t>(length + kChunkFraming));
    if (!read(at, kept.data() + start, kept.size() - start)) return std::nullopt;
    if (first) ceiling = pngImageDataCeiling({kept.data() + start + 8, kIhdrLength});
    first = false;
    at += length + kChunkFraming;
  }
  kept.insert(kept.end(), kIend.begin(), kIend.end());
  return kept;
}

}  // namespace

std::uint64_t pngImageDataCeiling(std::span<const std::uint8_t> h) {
  if (h.size() < kIhdrLength) return 0;
  const std::uint64_t width = bigEndian32(h.data()), height = bigEndian32(h.data() + 4);
  const std::uint64_t depth = h[8];
  const unsigned channels = h[9] == 2 ? 3 : h[9] == 4 ? 2 : h[9] == 6 ? 4 : 1;
  // Interlaced rows are shorter, but there are up to seven of them (and
  // filter bytes) for each stored row: counted as eight whole rows at most.
  const std::uint64_t rowBytes = (width * depth * channels + 7) / 8 + 1;
  const std::uint64_t rows = h[12] != 0 ? height * 8 : height;
  const std::uint64_t filtered = rowBytes * rows;
  return filtered * 4 + (std::uint64_t{1} << 20);
}

std::optional<std::vector<std::uint8_t>> pngUpToImageDataEnd(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin()))
    return std::nullopt;
  return keptChunks(bytes.size(), [&](std::uint64_t offset, std::uint8_t* target, std::size_t count) {
    if (offset > bytes.size() || count > bytes.size() - offset) return false;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, target);
    return true;
  }, true);
}

std::optional<std::vector<std::uint8_t>> readPngUpToImageDataEnd(int fileHandle) {
  struct stat info {};
  if (fileHandle < 0 || ::fstat(fileHandle, &info) != 0 || info.st_size < 0) return std::nullopt;
  const auto total = static_cast<std::uint64_t>(info.st_size);
  const ReadAt read = [fileHandle](std::uint64_t offset, std::uint8_t* target, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t got = ::pread(fileHandle, target + done, count - done, static_cast<off_t>(offset + done));
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
    return true;
  };
  std::uint8_t signature[kSignature.size()];
  if (total < sizeof signature || !read(0, signature, sizeof signature) ||
      !std::equal(kSignature.begin(), kSignature.end(), signature))
    return std::nullopt;
  return keptChunks(total, read, false);
}

}  // namespace platform
