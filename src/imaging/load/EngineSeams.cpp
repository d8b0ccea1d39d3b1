/*
 * Binds the loading sequence's seams to the engine: DibAdapter forwards DibHost calls to a
 * c32bppDIB, and EnginePngDecoder and EngineGdiplus call cPNGparser and cGDIPlus. When the target
 * DIB is a DibAdapter, the engine decoder writes straight into the wrapped bitmap. Any other DIB
 * is filled from a temporary engine bitmap through copyInto.
 */
#include "imaging/load/EngineSeams.h"

#include "imaging/bridges/gdiplus/cGDIPlus.h"
#include "imaging/codecs/png/cPNGparser.h"

#include "core/PixelBudget.h"

#include <algorithm>

namespace imaging {

bool DibAdapter::InitializeDIB(int width, int height) {
  // The bitmap class accepts a negative height (top-down); decoders never mean
  // that. What the decoders create comes from outside, so it is held to the
  // pixel budget rather than to the bitmap's 32-bit rule alone.
  if (!core::fitsPixelBudget(width, height)) {
    // A refused size also drops the old image, so the bitmap ends empty rather than still holding
    // the previous picture.
    dib_.DestroyDIB();
    return false;
  }
  if (!dib_.InitializeDIB(width, height)) return false;
  // A new bitmap starts without alpha, and decoders set it once they have looked at the pixels.
  dib_.setAlpha(false);
  return true;
}

std::span<std::uint8_t> DibAdapter::bits() {
  if (!dib_.hasImage()) return {};
  // With no image the span is empty; otherwise it covers scanWidth bytes for each of the Height
  // rows.
  return {dib_.BitsPointer(), static_cast<std::size_t>(dib_.scanWidth()) * static_cast<std::size_t>(dib_.Height())};
}

std::vector<std::uint8_t> DibAdapter::originalFormat() const {
  std::vector<std::uint8_t> bytes;
  dib_.GetOrginalFormat(bytes);
  return bytes;
}

bool copyInto(c32bppDIB& source, DibHost& target) {
  // An empty source empties the target too, so the target never keeps a stale image.
  if (!source.hasImage()) {
    target.DestroyDIB();
    return false;
  }
  if (!target.InitializeDIB(source.Width(), source.Height())) return false;
  const auto bits = target.bits();
  std::copy_n(source.BitsPointer(), bits.size(), bits.begin());
  // The marks are set after InitializeDIB, which resets the image type and, for DibAdapter, the
  // alpha flag.
  target.setAlpha(source.Alpha());
  target.setImageType(source.ImageType());
  return true;
}

namespace {
// The engine parsers take the token as an int.
int tokenOf(std::uintptr_t token) { return static_cast<int>(token); }
}  // namespace

bool EnginePngDecoder::LoadFile(int fileHandle, const std::string& fileName, DibHost& dibClass,
                                std::uintptr_t globalToken) {
  int token = tokenOf(globalToken);
  if (auto* adapter = dynamic_cast<DibAdapter*>(&dibClass))
    return cPNGparser().LoadFile(fileHandle, fileName, adapter->dib(), token);
  c32bppDIB temporary;
  const bool isPng = cPNGparser().LoadFile(fileHandle, fileName, temporary, token);
  // The result reports whether the file was a PNG, and a failed copy does not change it.
  if (isPng) copyInto(temporary, dibClass);
  return isPng;
}

bool EnginePngDecoder::LoadStream(std::span<const std::uint8_t> stream, DibHost& dibClass, std::size_t streamOffset,
                                  std::size_t streamLength, std::uintptr_t globalToken) {
  int token = tokenOf(globalToken);
  const auto offset = static_cast<std::int64_t>(streamOffset);
  const auto length = static_cast<std::int64_t>(streamLength);
  if (auto* adapter = dynamic_cast<DibAdapter*>(&dibClass))
    return cPNGparser().LoadStream(stream, adapter->dib(), offset, length, token);
  c32bppDIB temporary;
  const bool isPng = cPNGparser().LoadStream(stream, temporary, offset, length, token);
  if (isPng) copyInto(temporary, dibClass);
  return isPng;
}

bool EngineGdiplus::LoadWithGDIplus(const std::string& fileName, std::span<const std::uint8_t> inStream, DibHost& dib,
                                    std::uintptr_t gdiToken) {
  if (auto* adapter = dynamic_cast<DibAdapter*>(&dib))
    return cGDIPlus().LoadWithGDIplus(fileName, inStream, adapter->dib(), tokenOf(gdiToken));
  c32bppDIB temporary;
  // True only when GDI+ decoded the image and it was then copied into dib.
  return cGDIPlus().LoadWithGDIplus(fileName, inStream, temporary, tokenOf(gdiToken)) && copyInto(temporary, dib);
}

bool EngineGdiplus::SaveToPNG(DibHost& dib, std::vector<std::uint8_t>& outStream, std::uintptr_t gdiToken) {
  int token = tokenOf(gdiToken);
  // Only the engine bitmap can be encoded; any other DIB gives false.
  if (auto* adapter = dynamic_cast<DibAdapter*>(&dib)) return cGDIPlus().SaveToPNG("", outStream, adapter->dib(), token);
  return false;
}

}  // namespace imaging
