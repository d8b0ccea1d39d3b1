// Loading an image from any source into the 32-bit bitmap: the decoder
// order (PNG, GIF, icon/cursor, bitmap and platform pictures, then GDI+),
// the floor below which data cannot be any image, and the keeping of the
// undecoded bytes for a later re-decode. The bitmap's load members forward
// here.
#pragma once

#include "imaging/load/CodecSeams.h"
#include "imaging/dib/ImageType.h"
#include "imaging/load/DibHost.h"
#include "platform/picture/PictureAccess.h"
#include "platform/transfer/Transfer.h"

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace imaging {

// Icons and cursors, whatever their transparency or compression.
constexpr bool isIconFamily(int type) {
  return type == imgIcon || type == imgCursor || type == imgIconARGB || type == imgPNGicon ||
         type == imgCursorARGB;
}

// Data this short cannot be any supported image.
inline constexpr std::int64_t kSmallestImageBytes = 57;

// One entry of SourceIconSizes: width, height, bit depth, colour count.
using IconSize = std::array<std::int64_t, 4>;

// Colour-count markers for depths that have no palette.
inline constexpr std::int64_t kHighColorMarker = 0xFFFF00;
inline constexpr std::int64_t kTrueColorMarker = 0xFF000000LL;

class PictureLoading {
 public:
  // png: the PNG decoder (nullptr: the platform loader's); gdiplus: the
  // bridge, or nullptr when there is none.
  explicit PictureLoading(DibHost& dib, PngDecoder* png = nullptr, GdiplusBridge* gdiplus = nullptr,
                          std::uintptr_t gdiToken = 0);

  bool LoadPicture_File(const std::string& FileName, int iconCx = 0, int iconCy = 0, bool SaveFormat = false,
                        int iconBitDepth = 32);
  bool LoadPicture_Stream(std::vector<std::uint8_t>& inStream, int iconCx = 0, int iconCy = 0,
                          std::int64_t streamStart = 0, std::int64_t streamLength = 0, bool SaveFormat = false,
                          int iconBitDepth = 32);
  // ResSection: a resource type name (data resource) or a picture kind
  // (0 bitmap, 1 icon, 2 cursor). The source bytes are never kept.
  bool LoadPicture_Resource(const std::string& ResIndex, const std::variant<std::string, int>& ResSection,
                            const platform::ResourceModule& VBglobal = {}, int iconCx = 0, int iconCy = 0,
                            std::int64_t streamStart = 0, std::int64_t streamLength = 0, int iconBitDepth = 32);
  bool LoadPicture_StdPicture(const platform::Picture& Picture);
  bool LoadPicture_ByHandle(platform::GdiHandle Handle);
  bool LoadPicture_ClipBoard();
  bool LoadPicture_FromOrignalFormat(int iconCx = 0, int iconCy = 0, int iconBitDepth = 32);

  bool GetOrginalFormat(std::vector<std::uint8_t>& outStream);
  void SetOriginalFormat(const std::vector<std::uint8_t>& bytes);
  // The entries of the icon file behind the current image; the count.
  std::int64_t SourceIconSizes(std::vector<IconSize>& sizeArray);

 private:
  bool LoadPictureCommon(int fileHandle, const std::string& fileName, std::vector<std::uint8_t>& bytes, int iconCx,
                         int iconCy, std::size_t streamOffset, std::size_t streamLength, bool SaveFormat,
                         int iconBitDepth);

  DibHost& dib_;
  PngDecoder* png_;
  PlatformPngDecoder platformPng_;
  GdiplusBridge* gdiplus_;
  std::uintptr_t gdiToken_;
};

// Replaces the data object's file list by the names it carries in full
// Unicode; false when it carries none.
struct DropDataObject {
  const QMimeData* data = nullptr;
  std::vector<std::string> Files;
};
bool GetDroppedFileNames(DropDataObject* OLEDragDrop_DataObject);

// The file names on the clipboard (ListOfFiles from index 0); the count, 0
// when there are none or the clipboard cannot be opened.
std::int64_t GetPastedFileNames(std::vector<std::string>& ListOfFiles);

}  // namespace imaging
