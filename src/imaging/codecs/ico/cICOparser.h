// Icon and cursor files (ICO, CUR) and icon handles into the 32-bit bitmap:
// reads and checks the directory, picks the entry that best fits a wanted
// size and bit depth, decodes bitmap entries itself and hands PNG entries to
// the PNG decoder. Without a target bitmap it reads the directory only, so
// the sizes a file holds can be listed.
#pragma once

#include "imaging/load/CodecSeams.h"
#include "imaging/load/DibHost.h"
#include "platform/picture/GdiHandles.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace imaging {

class cICOparser {
 public:
  // One directory entry as read from the file, with the fields this decoder
  // corrects (bit count from the entry's own header, size from a PNG's IHDR,
  // planes 255 marking PNG data).
  struct Entry {
    std::uint8_t width = 0;  // 0 means 256
    std::uint8_t height = 0;
    std::uint8_t colorCount = 0;
    std::uint8_t reserved = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t bytesInRes = 0;
    std::uint32_t imageOffset = 0;
  };

  // png decodes PNG entries; nullptr uses the platform picture loader's.
  explicit cICOparser(PngDecoder* png = nullptr);

  // True when the bytes hold a valid icon or cursor directory; for a chosen
  // PNG entry, the PNG decoder's result. streamLength 0 means up to the end
  // and is written back. The header corrections (a missing bit count, the
  // decoded entry's header) are made in a copy: callers keep and save the
  // bytes they loaded from, which must stay as they were.
  bool LoadStream(std::span<const std::uint8_t> inStream, int desiredWidth, int desiredHeight, DibHost* cHost,
                  std::size_t streamOffset, std::size_t& streamLength, int icoBitDepth = 32,
                  std::uintptr_t globalToken = 0);
  bool LoadStream(std::span<const std::uint8_t> inStream, int desiredWidth, int desiredHeight, DibHost* cHost,
                  std::size_t streamOffset = 0, int icoBitDepth = 32) {
    std::size_t length = 0;
    return LoadStream(inStream, desiredWidth, desiredHeight, cHost, streamOffset, length, icoBitDepth);
  }

  // An icon or cursor handle into the bitmap; true when converted.
  bool ConvertstdPicTo32bpp(platform::GdiHandle handle, DibHost& cHost);

  // Directory properties; entry numbers count from 1. Out-of-range numbers
  // give 0 / false.
  int IconCount() const { return static_cast<int>(entries_.size()); }
  int Width(int entry) const;
  int Height(int entry) const;
  int bitDepth(int entry) const;
  bool IsIconPNG(int entry) const;
  std::int64_t ColorCount(int entry) const;
  std::int64_t ColorByteOffset(int entry) const;

 private:
  const Entry* entry(int number) const;
  std::int64_t maskSize(const Entry& e) const;
  std::int64_t colorSize(const Entry& e) const;
  bool checkPngEntry(Entry& e);
  int chooseEntry(int desiredWidth, int desiredHeight, int icoBitDepth) const;
  bool decodeBitmapEntry(const Entry& e, DibHost& host);
  std::optional<std::uint64_t> decodeWithPictureLoader(const Entry& e, DibHost& host) const;
  void applyMask(DibHost& host, std::span<const std::uint8_t> mask, int width, int height, std::size_t rowBytes) const;

  PngDecoder* png_;
  PlatformPngDecoder platformPng_;
  int type_ = 0;
  // The bytes to change before anything is written to them.
  std::span<std::uint8_t> writable();

  std::vector<Entry> entries_;
  // The first bytes of each entry's data (its header size), for the
  // properties read after the caller's bytes are gone.
  std::vector<std::optional<std::uint8_t>> headerFirstBytes_;
  std::vector<std::optional<std::uint32_t>> headerSizes_;
  // The caller's bytes from streamOffset while LoadStream runs, or the copy
  // of them made at the first correction (the caller's bytes stay as they
  // were): a directory of many entries is not copied whole to be read.
  std::vector<std::uint8_t> bytes_;
  std::span<const std::uint8_t> view_;
};

}  // namespace imaging
