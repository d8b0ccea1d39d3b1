// Bitmap files into the 32-bit bitmap. Uncompressed 32-bit bitmaps are read
// here so their alpha channel survives; every other bitmap, JPEG and whatever
// else the platform picture loader reads goes through a picture object. Also
// turns picture objects and bitmap handles into the 32-bit bitmap.
#pragma once

#include "imaging/load/DibHost.h"
#include "platform/picture/PictureAccess.h"

#include <cstdint>
#include <span>

namespace imaging {

class cBMPparser {
 public:
  // True when the DIB was filled.
  bool LoadStream(std::span<const std::uint8_t> inStream, DibHost& cHost, std::size_t streamOffset = 0,
                  std::size_t streamLength = 0);

  // A picture object, or (without one) a bitmap handle, into the DIB; bitCount
  // is passed along by callers and changes nothing. True when filled.
  bool ConvertstdPicTo32bpp(const platform::Picture& stdPic, platform::GdiHandle handle, DibHost& cHost,
                            int bitCount = 0);
  // Draws a picture object into the DIB at width x height, the way the
  // conversion above does at the picture's own size (a metafile plays as
  // vectors at that size). True when filled.
  bool RenderPictureTo32bpp(const platform::Picture& stdPic, int width, int height, DibHost& cHost);
};

// HIMETRIC (0.01 mm) to pixels at the given twips per pixel, rounded.
int himetricToPixels(int himetric, int twipsPerPixel);

}  // namespace imaging
