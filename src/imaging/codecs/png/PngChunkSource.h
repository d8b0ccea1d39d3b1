// Delivers PNG chunks one at a time, either from a byte range read in place
// or from an open file read chunk by chunk.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace imaging::png {

struct PngChunk {
  std::uint32_t length = 0;
  std::uint32_t type = 0;
  // Type (4 bytes) then length data bytes; null for an image data chunk
  // over the source's limit, whose bytes were not read.
  const std::uint8_t* typeAndData = nullptr;
  std::uint32_t storedCrc = 0;
  const std::uint8_t* data() const { return typeAndData + 4; }
};

class PngChunkSource {
 public:
  virtual ~PngChunkSource() = default;
  // Reads the chunk at the current position and moves past it. False when the
  // data ends or the chunk does not lie wholly within it. The chunk's bytes
  // stay valid until the next call.
  virtual bool next(PngChunk& chunk) = 0;
  // Total bytes of PNG data, signature included.
  virtual std::uint64_t dataLength() const = 0;
  // The walk is over and the last chunk's bytes are no longer used: memory
  // held for them can go before the image is decoded.
  virtual void releaseChunk() {}
  // IDAT chunks longer than this are not read: next() reports such a chunk
  // with its type and length and no bytes, so one chunk claiming gigabytes
  // costs nothing. The chunks after it cannot be read any more.
  void limitImageData(std::uint64_t bytes) { imageDataLimit_ = bytes; }

 protected:
  bool overImageDataLimit(std::uint32_t type, std::uint32_t length) const;

 private:
  std::uint64_t imageDataLimit_ = UINT64_MAX;
};

// Chunks of a byte range, starting after the signature; the bytes are used in place.
class StreamChunkSource final : public PngChunkSource {
 public:
  explicit StreamChunkSource(std::span<const std::uint8_t> png) : png_(png) {}
  bool next(PngChunk& chunk) override;
  std::uint64_t dataLength() const override { return png_.size(); }

 private:
  std::span<const std::uint8_t> png_;
  std::size_t position_ = 8;
};

// Chunks of an open file descriptor: positions the file after the signature
// and reads each chunk's type and data into one reused buffer. Small reads
// come from a read-ahead buffer, so a file of many tiny chunks costs a read
// per buffer, not three per chunk; large chunk data is read straight in.
class FileChunkSource final : public PngChunkSource {
 public:
  explicit FileChunkSource(int fileHandle);
  bool next(PngChunk& chunk) override;
  std::uint64_t dataLength() const override { return fileSize_; }
  // A file with one large IDAT chunk would otherwise hold it twice while
  // decoding: here and in the decoder's joined image data.
  void releaseChunk() override { std::vector<std::uint8_t>().swap(chunkBuffer_); }

 private:
  bool readExactly(std::uint8_t* target, std::size_t count);

  static constexpr std::size_t kReadAhead = 64 * 1024;

  int file_;
  std::uint64_t fileSize_ = 0;
  std::uint64_t position_ = 8;
  bool usable_ = false;
  std::vector<std::uint8_t> chunkBuffer_;
  std::vector<std::uint8_t> readAhead_;
  std::size_t readAheadAt_ = 0;
  std::size_t readAheadEnd_ = 0;
};

}  // namespace imaging::png
