/*
 * Supplies the PNG signature test, a whole-file reader and a decoder that sends PNG through the
 * platform picture loader. PlatformPngDecoder::LoadFile checks the first eight bytes, gathers the
 * file's bytes and hands them to LoadStream. LoadStream clips the range, trims the chunks after
 * the image data where it can, decodes, copies the pixels into the DIB, and marks alpha and
 * imgPNG.
 */
#include "imaging/load/CodecSeams.h"

#include "imaging/dib/ImageType.h"
#include "platform/picture/PngImageDataEnd.h"
#include "platform/picture/PictureAccess.h"

#include <algorithm>
#include <array>

#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

namespace {
constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
}

bool hasPngSignature(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // The offset is tested first so that the subtraction cannot wrap around.
  if (offset > bytes.size() || bytes.size() - offset < kPngSignature.size()) return false;
  return std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

bool readWholeFile(int fileHandle, std::vector<std::uint8_t>& bytes) {
  struct stat info {};
  if (fileHandle < 0 || ::fstat(fileHandle, &info) != 0 || info.st_size < 0) return false;
  bytes.assign(static_cast<std::size_t>(info.st_size), 0);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // pread reads from an absolute offset, so the descriptor's own position neither matters nor
    // moves, and short reads simply loop.
    const ssize_t got = ::pread(fileHandle, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0) return false;
    if (got == 0) break;  // the file shrank meanwhile
    done += static_cast<std::size_t>(got);
  }
  // If the file shrank, only what was read is kept; bytes added after the fstat are not read.
  bytes.resize(done);
  return true;
}

bool PlatformPngDecoder::LoadFile(int fileHandle, const std::string& /*fileName*/, DibHost& dibClass,
                                  std::uintptr_t globalToken) {
  // Look at the signature first, so other files are not read twice.
  std::uint8_t head[8] = {};
  // A file shorter than eight bytes fails the exact read and counts as no PNG.
  if (::pread(fileHandle, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) || !hasPngSignature(head, 0))
    return false;
  // Only the chunks up to the end of the image data are read; a file whose
  // chunks cannot be followed is read whole and left to Qt's reader.
  auto kept = platform::readPngUpToImageDataEnd(fileHandle);
  std::vector<std::uint8_t> bytes;
  if (kept) bytes = std::move(*kept);
  else if (!readWholeFile(fileHandle, bytes)) return false;
  return LoadStream(bytes, dibClass, 0, bytes.size(), globalToken);
}

bool PlatformPngDecoder::LoadStream(std::span<const std::uint8_t> stream, DibHost& dibClass, std::size_t streamOffset,
                                    std::size_t streamLength, std::uintptr_t /*globalToken*/) {
  if (streamOffset > stream.size()) return false;
  // A zero or too-long length means the rest of the stream: for a 100-byte stream at offset 10,
  // both give 90 bytes.
  if (streamLength == 0 || streamLength > stream.size() - streamOffset) streamLength = stream.size() - streamOffset;
  const auto range = stream.subspan(streamOffset, streamLength);
  if (!hasPngSignature(range, 0)) return false;
  dibClass.DestroyDIB();
  const auto kept = platform::pngUpToImageDataEnd(range);
  const platform::Picture picture = platform::loadPictureOfAnyFormat(kept ? std::span<const std::uint8_t>(*kept) : range);
  // The signature has matched by now, so true is returned even when decoding or sizing fails and
  // the DIB is left empty.
  if (!picture) return true;
  if (!dibClass.InitializeDIB(platform::pictureWidthPixels(picture), platform::pictureHeightPixels(picture)))
    return true;
  if (!platform::copyPicturePixels(picture, dibClass.bits())) {
    dibClass.DestroyDIB();
    return true;
  }
  bool alpha = false;
  const auto bits = dibClass.bits();
  // Looks at every fourth byte, the A of each BGRA pixel. One value other than 255 marks the
  // bitmap as having alpha, and an empty bitmap stays without.
  for (std::size_t i = 3; i < bits.size() && !alpha; i += 4) alpha = bits[i] != 255;
  dibClass.setAlpha(alpha);
  dibClass.setImageType(imgPNG);
  return true;
}

}  // namespace imaging
