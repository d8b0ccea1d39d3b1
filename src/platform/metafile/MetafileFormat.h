// What a metafile's header says: which kind it is (a Windows metafile, with
// or without the 22-byte placeable header, or an enhanced metafile), where
// its records start, the picture's frame in the units its records use and
// its size in HIMETRIC (0.01 mm). Plain C++: format detection needs no Qt.
#pragma once

#include "core/PixelBudget.h"

#include <cstdint>
#include <optional>
#include <span>

namespace platform::metafile {

enum class MetafileKind { Wmf, Emf };

// The key that opens a placeable Windows metafile.
inline constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
// " EMF" read as a little-endian number, at offset 40 of an enhanced metafile.
inline constexpr std::uint32_t kEmfSignature = 0x464D4520u;

// A reference device of 96 dots per inch stands in for the screen a Windows
// metafile without a physical size was drawn for.
inline constexpr double kScreenDotsPerInch = 96.0;

// Pictures larger than the engine's pixel budget at the screen's resolution
// are not read: a hostile header could otherwise ask for gigabytes of bitmap.
inline constexpr std::int64_t kMaxPicturePixels = core::kPixelBudgetPixels;
inline constexpr int kMaxPictureSide = 32767;

struct MetafileInfo {
  MetafileKind kind = MetafileKind::Wmf;
  bool placeable = false;
  // Offset of the first record (after the placeable header and the 18-byte
  // Windows metafile header, or after the enhanced metafile's header record).
  std::size_t recordsOffset = 0;
  // Windows metafile: the picture's box in logical units and how many of
  // those make an inch (the placeable header's, or from the mapping mode of
  // a plain file).
  int left = 0, top = 0, right = 0, bottom = 0;
  int unitsPerInch = 96;
  // The placeable header's checksum matched (a mismatch is tolerated).
  bool checksumValid = true;
  // Enhanced metafile: the reference device's pixels per millimetre.
  double devicePixelsPerMmX = 96.0 / 25.4;
  double devicePixelsPerMmY = 96.0 / 25.4;
  // The picture's frame on the reference device, in its pixels.
  double frameLeft = 0, frameTop = 0, frameWidth = 0, frameHeight = 0;
  // The size in HIMETRIC units, as a picture object reports it.
  int widthHimetric = 0;
  int heightHimetric = 0;
};

// Reads the header; nullopt when the bytes are not a metafile this player
// reads or its size is empty or absurd.
std::optional<MetafileInfo> readMetafileInfo(std::span<const std::uint8_t> bytes);

// The picture's size in whole pixels at 96 dots per inch (at least 1).
int metafilePixelWidth(const MetafileInfo& info);
int metafilePixelHeight(const MetafileInfo& info);

}  // namespace platform::metafile
