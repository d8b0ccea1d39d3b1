// Procedures shared by the loaders and the codecs: the pixel alpha analysis
// every decoder runs, scan-line arithmetic, byte order, and the file and
// library calls the loaders make.
#pragma once

#include "imaging/dib/AlphaAnalysis.h"
#include "platform/picture/PictureAccess.h"

#include <cstdint>
#include <span>
#include <string>

namespace imaging {

// address + offset with wrap-around, never an overflow failure. Addresses are
// pointer-sized here rather than 32 bits.
constexpr std::uintptr_t SafeOffset(std::uintptr_t address, std::intptr_t offset) {
  return address + static_cast<std::uintptr_t>(offset);
}

// Reverses the byte order of a 32-bit value (big-endian <-> little-endian).
constexpr std::uint32_t SwapLong(std::uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// Loads the shared library, looks the symbol up and unloads it again; true
// when both succeed.
bool IsFunctionExported(const std::string& libraryName, const std::string& functionName);

// Opens a file for reading (shared read, must exist) or for writing (created
// or truncated, keeping an existing file's permissions). Names are UTF-8, so
// the wide/narrow choice of the original has nothing left to decide; the
// flag is kept for callers. Returns a descriptor, -1 on failure.
int GetFileHandle(const std::string& fileName, bool forReading, bool useWide = true);

// Makes the file writable by its owner (the "normal" attributes), then
// deletes it; true when both succeed.
bool DeleteFileForced(const std::string& fileName, bool useWide = true);

// Runs the platform picture loader on length bytes from offset; nullptr when
// the range is outside the bytes or nothing could be read.
platform::Picture ArrayToStdPicture(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t length);

// Wraps a GDI handle into a picture object, which then owns the handle.
platform::Picture HandleToStdPicture(platform::GdiHandle handle, platform::PictureType type);

// Result of the pixel alpha analysis.
struct AlphaAnalysis {
  bool hasAlpha = false;
  int alphaType = 1;  // imgBitmap, imgBmpARGB or imgBmpPARGB
};

// The pixel alpha analysis (AlphaAnalysis.h) over a whole buffer, with its
// findings returned together.
AlphaAnalysis ValidateAlphaChannel(std::span<std::uint8_t> bgra, bool premultiply, int alphaType = 0);

}  // namespace imaging
