// c32bppDIB: one image as a 32-bit premultiplied BGRA bitmap with rows
// stored bottom-up, the common currency of the image engine. Decoders write
// into it (InitializeDIB, BitsPointer, then setAlpha / setImageType), the
// renderer draws it, the encoders read it. Members keep the design's names;
// every failure is a false (or empty) result, nothing throws.
//
// The loaders (LoadPicture_*) live with the loading code, which fills a DIB
// through the members below.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/Colors.h"
#include "imaging/dib/ImageType.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Region.h"
#include "platform/gdi/Surface.h"

namespace imaging {

struct WorkBuffer;

// Capability bits, as the object keeps them.
enum DibCapability : std::uint32_t {
  kCapAlphaBlendInUse = 1,    // AlphaBlend draws plain images (isAlphaBlendFriendly)
  kCapGdiPlusEnabled = 2,     // isGDIplusEnabled
  kCapAlphaBlendUsable = 8,   // the system's AlphaBlend works at all
  kCapWin9x = 16,             // no HALFTONE AlphaBlend, no AlphaBlend for scaled copies
  kCapGdiPlusForbidden = 32,  // GDI+ must not be used
};

// The shape GetDIBbits gave its output: one dimension (rowLength x rows
// bytes) or two, indexed (byte within the row, row). The bytes are laid out
// the same either way.
struct ArrayShape {
  int dimensions = 1;
  int rowLength = 0;
  int rows = 0;
};

class c32bppDIB {
 public:
  c32bppDIB();
  ~c32bppDIB();
  c32bppDIB(const c32bppDIB&) = delete;
  c32bppDIB& operator=(const c32bppDIB&) = delete;

  // ---- lifetime and fields ----
  bool InitializeDIB(int Width, int Height);
  void DestroyDIB();
  void EraseDIB();

  int Width() const { return width_; }
  int Height() const { return height_; }
  int scanWidth() const { return width_ * 4; }
  // The section's pixel memory (bottom row first); null without an image.
  std::uint8_t* BitsPointer() { return surface_ ? surface_->bits() : nullptr; }
  const std::uint8_t* BitsPointer() const { return surface_ ? surface_->bits() : nullptr; }
  // Non-zero while there is an image; names the section.
  std::uintptr_t Handle() const { return reinterpret_cast<std::uintptr_t>(surface_.get()); }
  gdi::Surface* surface() { return surface_.get(); }
  const gdi::Surface* surface() const { return surface_.get(); }
  bool hasImage() const { return surface_ != nullptr; }

  bool Alpha() const { return alpha_; }
  void setAlpha(bool value) { alpha_ = value; }  // for the engine's decoders
  int ImageType() const { return imageType_; }
  void setImageType(int value) { imageType_ = value; }  // for the engine's decoders
  bool HighQualityInterpolation() const { return highQuality_; }
  void setHighQualityInterpolation(bool value) { highQuality_ = value; }
  int gdiToken() const { return gdiToken_; }
  void setGdiToken(int token) { gdiToken_ = token; }

  bool isAlphaBlendFriendly() const { return (flags_ & kCapAlphaBlendInUse) != 0; }
  void setAlphaBlendFriendly(bool value);
  bool isGDIplusEnabled() const { return (flags_ & kCapGdiPlusEnabled) != 0; }
  void setGDIplusEnabled(bool value);
  std::uint32_t capabilityFlags() const { return flags_; }

  // ---- device context ----
  gdi::DeviceContext* LoadDIBinDC(bool bLoad);
  bool ManageOwnDC() const { return manageOwnDC_; }
  void setManageOwnDC(bool bManage);
  bool isLoadedInDC() const { return selected_; }

  // ---- raw pixels ----
  // The colour at (X, Y) (y from the top) as an OLE colour, un-premultiplied
  // unless asPreMultiplied; -1 outside the image. AlphaValue gets its alpha.
  std::int32_t GetPixel(int X, int Y, int* AlphaValue = nullptr, bool asPreMultiplied = false) const;
  bool GetDIBbits(std::vector<std::uint8_t>& outStream, bool as2dArray = false,
                  bool asBGRformat = true, bool as32bpp = true, bool asWordAligned = true,
                  bool asBottomUp = true, int X = 0, int Y = 0, int Width = 0, int Height = 0,
                  bool asPreMultiplied = true, ArrayShape* shape = nullptr) const;
  bool SetDIBbits(std::span<const std::uint8_t> inStream, bool isBGRformat = true,
                  bool is32bpp = true, bool isWordAligned = true, bool isBottomUp = true,
                  int dstX = 0, int dstY = 0, int dstWidth = 0, int dstHeight = 0);
  bool CreateCheckerBoard(int CheckerSize = 12, core::OleColor FirstColor = 0xFFFFFF,
                          core::OleColor SecondColor = 0xC0C0C0);

  // ---- original-format bytes ----
  bool GetOrginalFormat(std::vector<std::uint8_t>& outStream) const;
  void SetOriginalFormat(std::span<const std::uint8_t> bytes);

  // ---- rendering and effects ----
  bool Render(gdi::DeviceContext* destinationDC, int destX = 0, int destY = 0, int destWidth = 0,
              int destHeight = 0, int SrcX = 0, int SrcY = 0, int srcWidth = 0, int srcHeight = 0,
              int Opacity = 100, bool Blend = true, bool SetHalfTone = true,
              c32bppDIB* destHostDIB = nullptr, int grayScale = -1, float LightAdjustment = 0,
              float Angle = 0, bool CenterOnDestXY = false);
  bool MakeImageInverse();
  bool MakeTransparent(core::OleColor TransparentColor, bool Revert = false);
  bool MirrorImage(bool MirrorAxisX, bool MirrorAxisY);
  std::unique_ptr<c32bppDIB> CreateDropShadow(int blurDepth, core::OleColor Color) const;
  bool RenderDropShadow_JIT(gdi::DeviceContext* hDC, int X, int Y, int blurDepth,
                            core::OleColor Color, int Opacity = 100);

  // ---- regions, copies, files ----
  std::optional<gdi::Region> CreateRegion(int Style, int xOffset = 0, int yOffset = 0) const;
  // cDIBclass null means: create one. Sizes 0 mean the current size,
  // negative sizes mirror along that axis.
  void CopyImageTo(std::unique_ptr<c32bppDIB>& cDIBclass, int newWidth = 0, int newHeight = 0,
                   bool CopyOriginalFormat = false);
  bool SaveToStream(std::vector<std::uint8_t>& outStream) const;
  bool SaveToStream_PNG(std::vector<std::uint8_t>& outStream);

  // The pixels as 32-bit values, bottom row first (width x height).
  std::uint32_t* pixels() { return reinterpret_cast<std::uint32_t*>(BitsPointer()); }
  const std::uint32_t* pixels() const {
    return reinterpret_cast<const std::uint32_t*>(BitsPointer());
  }

 private:
  // The capability bits come from the system at construction and have no
  // setter; tests reach them through this seam to stand in for a system
  // without a usable AlphaBlend.
  friend class DibCapabilitySeam;

  struct Clip;
  bool renderRotated(gdi::DeviceContext* target, float angle, int destX, int destY, int destWidth,
                     int destHeight, int srcX, int srcY, int srcWidth, int srcHeight, int opacity,
                     c32bppDIB* host, int grayScale, float light);
  bool mirrorDIB(int& srcX, int& srcY, int srcWidth, int srcHeight, int& destWidth,
                 int& destHeight, WorkBuffer& out, c32bppDIB* target, float& light) const;
  bool scaleDIB(WorkBuffer& source, int srcX, int srcY, int srcWidth, int srcHeight, int destX,
                int destY, int& destWidth, int& destHeight, WorkBuffer& out, int boundWidth,
                int boundHeight, float& light) const;
  bool blendRender(gdi::DeviceContext* target, const WorkBuffer* source, bool sourceIsScaled,
                   int srcX, int srcY, int destX, int destY, int width, int height, int k,
                   c32bppDIB* host, int grayScale, float light) const;

  bool highQuality_ = false;
  std::unique_ptr<gdi::Surface> surface_;
  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<gdi::DeviceContext> dc_;
  gdi::Surface* previous_ = nullptr;
  bool selected_ = false;
  std::uint32_t flags_ = 0;
  int imageType_ = imgBlank;
  bool manageOwnDC_ = false;
  bool alpha_ = false;
  int gdiToken_ = 0;
  std::vector<std::uint8_t> originalFormat_;
};

}  // namespace imaging
