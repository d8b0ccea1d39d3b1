// zlib's inflation taken piece by piece, as StreamInflater takes the own
// one: for the streams only zlib accepts, so those too are decoded a row at
// a time instead of into one buffer of the whole inflated data.
#pragma once

#include "imaging/bridges/zlib/ZlibBridge.h"
#include "imaging/codecs/png/Inflater.h"

#include <cstdint>
#include <span>

namespace imaging::png {

class ZlibRowInflater {
 public:
  // The bridge must have found zlib; source is the whole zlib stream and,
  // like the bridge, must outlive the object.
  ZlibRowInflater(zlib::ZlibBridge& zlib, std::span<const std::uint8_t> source);
  ~ZlibRowInflater();
  ZlibRowInflater(const ZlibRowInflater&) = delete;
  ZlibRowInflater& operator=(const ZlibRowInflater&) = delete;

  // As StreamInflater::read: ok with fewer bytes than asked means the stream
  // ended there. Data that ends before the stream does is truncatedInput;
  // whatever else zlib refuses (a bad code, a wrong Adler-32) is
  // refusedByZlib.
  InflateResult read(std::span<std::uint8_t> target);

 private:
  zlib::ZlibBridge& zlib_;
  zlib::ZlibStream stream_;
  std::span<const std::uint8_t> unread_;  // input not yet handed to zlib
  bool started_ = false;
  bool ended_ = false;
  InflateStatus fault_ = InflateStatus::ok;
};

}  // namespace imaging::png
