// Chunk framing for both PNG data sources.
#include "imaging/codecs/png/PngChunkSource.h"

#include "imaging/codecs/png/PngFormat.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace imaging::png {

// Only IDAT chunks are compared. The limit starts at UINT64_MAX, so no 32-bit length exceeds it
// until limitImageData() lowers it.
bool PngChunkSource::overImageDataLimit(std::uint32_t type, std::uint32_t length) const {
  return type == chunkIDAT && length > imageDataLimit_;
}

bool StreamChunkSource::next(PngChunk& chunk) {
  // The first test keeps the subtraction from wrapping when the range is shorter than the
  // signature.
  if (png_.size() < position_ || png_.size() - position_ < chunkFraming) return false;
  const std::uint8_t* at = png_.data() + position_;
  const std::uint32_t length = readBigEndian32(at);
  // The length is checked against the room left after framing, so the data and CRC both lie inside
  // the range.
  if (png_.size() - position_ - chunkFraming < length) return false;
  chunk.length = length;
  chunk.type = readBigEndian32(at + 4);
  if (overImageDataLimit(chunk.type, length)) {
    chunk.typeAndData = nullptr;
    chunk.storedCrc = 0;
    // The walk jumps to the end, so every later call returns false.
    position_ = png_.size();
    return true;
  }
  chunk.typeAndData = at + 4;
  chunk.storedCrc = readBigEndian32(at + 8 + length);
  position_ += chunkFraming + std::size_t(length);
  return true;
}

FileChunkSource::FileChunkSource(int fileHandle) : file_(fileHandle) {
  struct stat info {};
  if (fstat(file_, &info) != 0) return;
  fileSize_ = static_cast<std::uint64_t>(info.st_size);
  // If fstat or the seek past the signature fails, usable_ stays false and every next() returns
  // false.
  usable_ = lseek(file_, 8, SEEK_SET) == 8;
}

bool FileChunkSource::readExactly(std::uint8_t* target, std::size_t count) {
  // Bytes left over in the read-ahead buffer from earlier calls are used first.
  const std::size_t buffered = std::min(count, readAheadEnd_ - readAheadAt_);
  std::copy_n(readAhead_.data() + readAheadAt_, buffered, target);
  readAheadAt_ += buffered;
  target += buffered;
  count -= buffered;
  while (count > 0) {
    // What the buffer could not hold goes straight to its place.
    const bool direct = count >= kReadAhead;
    // The read-ahead buffer is only allocated on the first small read.
    if (!direct && readAhead_.empty()) readAhead_.resize(kReadAhead);
    const ssize_t got = direct ? read(file_, target, count) : read(file_, readAhead_.data(), kReadAhead);
    // An interrupted read is retried. End of file (0) or any other error fails the whole read.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (direct) {
      target += got;
      count -= static_cast<std::size_t>(got);
      continue;
    }
    // The bytes not needed now stay in the buffer between readAheadAt_ and readAheadEnd_ for later
    // calls.
    const std::size_t taken = std::min(count, static_cast<std::size_t>(got));
    std::copy_n(readAhead_.data(), taken, target);
    readAheadAt_ = taken;
    readAheadEnd_ = static_cast<std::size_t>(got);
    target += taken;
    count -= taken;
  }
  return true;
}

bool FileChunkSource::next(PngChunk& chunk) {
  if (!usable_ || fileSize_ < position_ || fileSize_ - position_ < chunkFraming) return false;
  std::uint8_t lengthBytes[4];
  if (!readExactly(lengthBytes, 4)) return false;
  const std::uint32_t length = readBigEndian32(lengthBytes);
  // Checked against the file size before the buffer grows to the chunk's size.
  if (fileSize_ - position_ - chunkFraming < length) return false;
  std::uint8_t typeBytes[4];
  if (!readExactly(typeBytes, 4)) return false;
  chunk.length = length;
  chunk.type = readBigEndian32(typeBytes);
  if (overImageDataLimit(chunk.type, length)) {
    chunk.typeAndData = nullptr;
    chunk.storedCrc = 0;
    // The file is left inside the skipped data, so no later chunk can be framed.
    usable_ = false;
    return true;
  }
  // Four extra bytes hold the type in front of the data, matching the in-place layout of
  // StreamChunkSource.
  chunkBuffer_.resize(std::size_t(length) + 4);
  std::copy_n(typeBytes, 4, chunkBuffer_.data());
  std::uint8_t crcBytes[4];
  if (!readExactly(chunkBuffer_.data() + 4, length) || !readExactly(crcBytes, 4)) return false;
  chunk.typeAndData = chunkBuffer_.data();
  chunk.storedCrc = readBigEndian32(crcBytes);
  position_ += chunkFraming + std::uint64_t(length);
  return true;
}

}  // namespace imaging::png
