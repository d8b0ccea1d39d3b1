#include "imaging/codecs/png/ZlibRowInflater.h"

#include <algorithm>

namespace imaging::png {
namespace {

// zlib counts its input in 32-bit sizes: longer data is handed over in parts.
constexpr std::size_t largestInputPart = std::size_t{1} << 30;

}  // namespace

ZlibRowInflater::ZlibRowInflater(zlib::ZlibBridge& zlib, std::span<const std::uint8_t> source)
    : zlib_(zlib), unread_(source) {
  started_ = zlib_.ZlibInflateInit(stream_) == 0;
  if (!started_) fault_ = InflateStatus::refusedByZlib;
}

ZlibRowInflater::~ZlibRowInflater() {
  if (started_) zlib_.ZlibInflateEnd(stream_);
}

InflateResult ZlibRowInflater::read(std::span<std::uint8_t> target) {
  std::size_t produced = 0;
  while (fault_ == InflateStatus::ok && !ended_ && produced < target.size()) {
    if (stream_.availableIn == 0 && !unread_.empty()) {
      const std::size_t part = std::min(unread_.size(), largestInputPart);
      stream_.nextIn = unread_.data();
      stream_.availableIn = static_cast<unsigned>(part);
      unread_ = unread_.subspan(part);
    }
    // Rows are far below 4 GiB, the most zlib takes at once.
    stream_.nextOut = target.data() + produced;
    stream_.availableOut = static_cast<unsigned>(std::min<std::size_t>(target.size() - produced, 0xFFFFFFFFu));
    const int code = zlib_.ZlibInflate(stream_);
    produced = static_cast<std::size_t>(stream_.nextOut - target.data());
    if (code == zlib::zlibStreamEnd) {
      ended_ = true;
    } else if (code == zlib::zlibBufferError) {
      // No progress was possible: with room left, the input ran out (or
      // only this part of it, and the loop hands over the next).
      if (stream_.availableIn != 0) fault_ = InflateStatus::refusedByZlib;
      else if (unread_.empty()) fault_ = InflateStatus::truncatedInput;
    } else if (code != 0) {
      fault_ = InflateStatus::refusedByZlib;
    }
  }
  return {fault_, produced};
}

}  // namespace imaging::png
