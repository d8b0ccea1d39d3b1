// An output file written through one large buffer: images are written row by
// row, and a write call per row would cost more than producing the row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imgtool {

class FileSink {
 public:
  // Creates (or truncates) path; ok() tells whether that worked.
  explicit FileSink(const std::string& path, std::size_t bufferSize = std::size_t{1} << 20);
  ~FileSink();
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  bool ok() const { return fd_ >= 0 && !failed_; }
  void append(const void* bytes, std::size_t size);
  // Hands the buffered bytes to the system and closes the file; true when
  // every byte was written and the file closed cleanly.
  bool finish();

 private:
  bool flush();

  int fd_ = -1;
  bool failed_ = false;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
};

}  // namespace imgtool
