// The image-format identifiers every decoder leaves on the bitmap it fills,
// so that callers (the alpha image control, the property page) know what the
// pixels came from and whether the source bytes can be re-decoded as an icon.
#pragma once

namespace imaging {

enum ImageType : int {
  imgNone = -1,
  imgBlank = 0,
  imgBitmap = 1,
  imgWMF = 2,
  imgIcon = 3,
  imgEMF = 4,
  imgCursor = 5,
  imgBmpARGB = 6,
  imgBmpPARGB = 7,
  imgIconARGB = 8,
  imgGIF = 9,
  imgPNG = 10,
  imgPNGicon = 11,
  imgCursorARGB = 12,
  imgCheckerBoard = 64,
};

// Icons and cursors, whatever their transparency or compression.
constexpr bool isIconFamily(int type) {
  return type == imgIcon || type == imgCursor || type == imgIconARGB || type == imgPNGicon ||
         type == imgCursorARGB;
}

}  // namespace imaging
