/*
 * Exposes the bitmap class's load calls as free functions, each building a fresh EngineLoader over
 * the bitmap and forwarding its arguments unchanged to the matching PictureLoading member. The
 * loader lives only for the one call, so the bitmap is the only thing one load passes on to the
 * next.
 */
#include "imaging/load/DibLoading.h"

#include "imaging/bridges/zlib/LocateZlib.h"
#include "imaging/load/EngineSeams.h"

namespace imaging {
namespace {

// One loading sequence over the bitmap for one call.
struct EngineLoader {
  // The GDI+ bridge asks this same bitmap whether it is enabled, and the bitmap's token goes to
  // the sequence as its GDI+ token.
  explicit EngineLoader(c32bppDIB& dib)
      : adapter(dib), gdiplus(dib), loading(adapter, &png, &gdiplus, static_cast<std::uintptr_t>(dib.gdiToken())) {}
  // Members are built in declaration order, so adapter, png and gdiplus already exist when loading
  // takes a reference to adapter and the addresses of the other two. loading must stay declared
  // last.
  DibAdapter adapter;
  EnginePngDecoder png;
  EngineGdiplus gdiplus;
  PictureLoading loading;
};

}  // namespace

bool LoadPicture_File(c32bppDIB& dib, const std::string& FileName, int iconCx, int iconCy, bool SaveFormat,
                      int iconBitDepth) {
  return EngineLoader(dib).loading.LoadPicture_File(FileName, iconCx, iconCy, SaveFormat, iconBitDepth);
}

bool LoadPicture_Stream(c32bppDIB& dib, std::vector<std::uint8_t>& inStream, int iconCx, int iconCy,
                        std::int64_t streamStart, std::int64_t streamLength, bool SaveFormat, int iconBitDepth) {
  return EngineLoader(dib).loading.LoadPicture_Stream(inStream, iconCx, iconCy, streamStart, streamLength, SaveFormat,
                                                      iconBitDepth);
}

bool LoadPicture_Resource(c32bppDIB& dib, const std::string& ResIndex, const std::variant<std::string, int>& ResSection,
                          const platform::ResourceModule& VBglobal, int iconCx, int iconCy, std::int64_t streamStart,
                          std::int64_t streamLength, int iconBitDepth) {
  return EngineLoader(dib).loading.LoadPicture_Resource(ResIndex, ResSection, VBglobal, iconCx, iconCy, streamStart,
                                                        streamLength, iconBitDepth);
}

bool LoadPicture_StdPicture(c32bppDIB& dib, const platform::Picture& Picture) {
  return EngineLoader(dib).loading.LoadPicture_StdPicture(Picture);
}

bool LoadPicture_ByHandle(c32bppDIB& dib, platform::GdiHandle Handle) {
  return EngineLoader(dib).loading.LoadPicture_ByHandle(Handle);
}

bool LoadPicture_ClipBoard(c32bppDIB& dib) { return EngineLoader(dib).loading.LoadPicture_ClipBoard(); }

bool LoadPicture_FromOrignalFormat(c32bppDIB& dib, int iconCx, int iconCy, int iconBitDepth) {
  return EngineLoader(dib).loading.LoadPicture_FromOrignalFormat(iconCx, iconCy, iconBitDepth);
}

std::int64_t SourceIconSizes(c32bppDIB& dib, std::vector<IconSize>& sizeArray) {
  return EngineLoader(dib).loading.SourceIconSizes(sizeArray);
}

// The bitmap is not consulted: the answer depends only on whether a zlib library can be found.
bool isZlibEnabled(const c32bppDIB& /*dib*/) {
  zlib::ZlibLocation found;
  return zlib::LocateZlib(true, found);
}

}  // namespace imaging
