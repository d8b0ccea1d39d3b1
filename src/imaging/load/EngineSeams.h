// The loading sequence wired to the engine: the bitmap class as the DIB the
// decoders fill, cPNGparser as the PNG decoder and cGDIPlus as the GDI+
// bridge.
#pragma once

#include "imaging/dib/c32bppDIB.h"
#include "imaging/load/CodecSeams.h"
#include "imaging/load/DibHost.h"

namespace imaging {

class DibAdapter final : public DibHost {
 public:
  explicit DibAdapter(c32bppDIB& dib) : dib_(dib) {}
  c32bppDIB& dib() { return dib_; }

  void DestroyDIB() override { dib_.DestroyDIB(); }
  bool InitializeDIB(int width, int height) override;
  bool hasImage() const override { return dib_.hasImage(); }
  int Width() const override { return dib_.Width(); }
  int Height() const override { return dib_.Height(); }
  std::span<std::uint8_t> bits() override;
  int ImageType() const override { return dib_.ImageType(); }
  void setImageType(int type) override { dib_.setImageType(type); }
  bool Alpha() const override { return dib_.Alpha(); }
  void setAlpha(bool alpha) override { dib_.setAlpha(alpha); }
  std::vector<std::uint8_t> originalFormat() const override;
  void setOriginalFormat(std::span<const std::uint8_t> bytes) override { dib_.SetOriginalFormat(bytes); }

 private:
  c32bppDIB& dib_;
};

// cPNGparser behind the PngDecoder seam. A DIB that is not the engine's
// bitmap gets the image through a temporary one.
class EnginePngDecoder final : public PngDecoder {
 public:
  bool LoadFile(int fileHandle, const std::string& fileName, DibHost& dibClass, std::uintptr_t globalToken) override;
  bool LoadStream(std::span<const std::uint8_t> stream, DibHost& dibClass, std::size_t streamOffset,
                  std::size_t streamLength, std::uintptr_t globalToken) override;
};

// cGDIPlus behind the GdiplusBridge seam, enabled as the bitmap says.
class EngineGdiplus final : public GdiplusBridge {
 public:
  explicit EngineGdiplus(const c32bppDIB& owner) : owner_(owner) {}
  bool isEnabled() const override { return owner_.isGDIplusEnabled(); }
  bool LoadWithGDIplus(const std::string& fileName, std::span<const std::uint8_t> inStream, DibHost& dib,
                       std::uintptr_t gdiToken) override;
  bool SaveToPNG(DibHost& dib, std::vector<std::uint8_t>& outStream, std::uintptr_t gdiToken) override;

 private:
  const c32bppDIB& owner_;
};

// Copies an engine bitmap's image and marks into another DIB.
bool copyInto(c32bppDIB& source, DibHost& target);

}  // namespace imaging
