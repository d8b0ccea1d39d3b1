// Where a DIB's pixels came from (ImageType); stored files and the alpha
// image control rely on the numbers.
#pragma once

namespace imaging {

enum ImageTypeValue : int {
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

}  // namespace imaging
