// The zlib services the PNG codecs use, as one object per codec
// instance: it searches for zlib when the codec starts and routes every call
// through its own cCDECL, or reports failure when no library was found.
#pragma once

#include "imaging/bridges/zlib/LocateZlib.h"
#include "imaging/bridges/zlib/ZlibStream.h"
#include "imaging/bridges/zlib/cCDECL.h"

#include <cstdint>
#include <memory>

namespace imaging::zlib {

class ZlibBridge {
 public:
  // Runs the search (LocateZlib without check-only) and loads what it found.
  // Returns whether a library is now available.
  bool start();

  // zlibNone, zlibPlain or zlibVersioned, plus zlibHasCompress2 when the
  // library exports compress2 (the encoder's view of the kind).
  int kind() const { return kind_; }
  bool available() const { return (kind_ & ~zlibHasCompress2) != zlibNone; }

  // zlib's uncompress: destinationLength holds the capacity on entry and the
  // bytes produced on return. True when zlib returned Z_OK.
  bool ZlibUncompress(std::uint8_t* destination, unsigned long& destinationLength, const std::uint8_t* source,
                      unsigned long sourceLength);
  // compress2 at level 9 when exported, else compress. True on Z_OK, with
  // destinationLength set to the compressed size.
  bool ZlibCompress(std::uint8_t* destination, unsigned long& destinationLength, const std::uint8_t* source,
                    unsigned long sourceLength);
  // crc32 started from 0; 0 when no library is known.
  std::uint32_t ZlibCrc32(const std::uint8_t* data, unsigned long length);
  // zlib's resumable inflation of a zlib stream: inflateInit, inflate
  // without flushing (as much as the input and the output room allow), and
  // inflateEnd, which every stream that was set up must see. Each returns
  // zlib's code, or zlibUnavailable when no library is loaded.
  int ZlibInflateInit(ZlibStream& stream);
  int ZlibInflate(ZlibStream& stream);
  int ZlibInflateEnd(ZlibStream& stream);

 private:
  int kind_ = zlibNone;
  std::unique_ptr<cCDECL> caller_;
};

}  // namespace imaging::zlib
