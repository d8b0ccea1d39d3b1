/*
 * Writes an output file through one buffer. Small appends are copied into buffer_ and written out
 * when it fills. An append at least as large as the buffer flushes what is pending first, then
 * goes straight to write. After any write failure, append does nothing more. finish then reports
 * false, and it is the only step that closes the file and clears fd_.
 */
#include "FileSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace imgtool {

FileSink::FileSink(const std::string& path, std::size_t bufferSize) : buffer_(bufferSize) {
  // On failure fd_ stays -1, so ok() is false and every append is ignored.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

FileSink::~FileSink() {
  if (fd_ >= 0) ::close(fd_);
}

void FileSink::append(const void* bytes, std::size_t size) {
  if (!ok()) return;
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  if (size >= buffer_.size()) {
    // Large blocks go to the system directly, without a pass through the buffer.
    if (!flush()) return;
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd_, from + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      // A zero-byte write counts as failure, so the loop cannot spin forever.
      if (n <= 0) {
        failed_ = true;
        return;
      }
      done += static_cast<std::size_t>(n);
    }
    return;
  }
  while (size > 0) {
    if (used_ == buffer_.size() && !flush()) return;
    const std::size_t chunk = std::min(size, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, from, chunk);
    used_ += chunk;
    from += chunk;
    size -= chunk;
  }
}

bool FileSink::flush() {
  std::size_t done = 0;
  while (done < used_) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // used_ is reset only once every pending byte has been written.
  used_ = 0;
  return true;
}

bool FileSink::finish() {
  if (fd_ < 0) return false;
  const bool flushed = ok() && flush();
  // The close happens even after a failed flush. Setting fd_ to -1 keeps the destructor from
  // closing the descriptor a second time.
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  return flushed && closed;
}

}  // namespace imgtool
