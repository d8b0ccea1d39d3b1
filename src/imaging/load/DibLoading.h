// The bitmap class's load members, over the engine's own decoders: each
// forwards to the loading sequence with cPNGparser as the PNG decoder, the
// bitmap's GDI+ setting and session token.
#pragma once

#include "imaging/dib/c32bppDIB.h"
#include "imaging/load/PictureLoading.h"

namespace imaging {

bool LoadPicture_File(c32bppDIB& dib, const std::string& FileName, int iconCx = 0, int iconCy = 0,
                      bool SaveFormat = false, int iconBitDepth = 32);
bool LoadPicture_Stream(c32bppDIB& dib, std::vector<std::uint8_t>& inStream, int iconCx = 0, int iconCy = 0,
                        std::int64_t streamStart = 0, std::int64_t streamLength = 0, bool SaveFormat = false,
                        int iconBitDepth = 32);
bool LoadPicture_Resource(c32bppDIB& dib, const std::string& ResIndex,
                          const std::variant<std::string, int>& ResSection,
                          const platform::ResourceModule& VBglobal = {}, int iconCx = 0, int iconCy = 0,
                          std::int64_t streamStart = 0, std::int64_t streamLength = 0, int iconBitDepth = 32);
bool LoadPicture_StdPicture(c32bppDIB& dib, const platform::Picture& Picture);
bool LoadPicture_ByHandle(c32bppDIB& dib, platform::GdiHandle Handle);
bool LoadPicture_ClipBoard(c32bppDIB& dib);
bool LoadPicture_FromOrignalFormat(c32bppDIB& dib, int iconCx = 0, int iconCy = 0, int iconBitDepth = 32);
std::int64_t SourceIconSizes(c32bppDIB& dib, std::vector<IconSize>& sizeArray);
// Whether a zlib library can be used (the search in check-only mode).
bool isZlibEnabled(const c32bppDIB& dib);

}  // namespace imaging
