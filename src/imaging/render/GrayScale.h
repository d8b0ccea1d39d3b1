// Grey-scale formulas by number: the weights applied to red, green and blue.
// Shared by the own blending and the GDI+ bridge's colour matrix, so both
// ways grey an image alike.
#pragma once

namespace imaging {

struct GrayWeights {
  float red;
  float green;
  float blue;
};

inline constexpr int kNoGrayScale = -1;

// Formulas 0 to 7; any other number gives formula 0's weights.
GrayWeights GetGrayScaleWeights(int formula);

// The rounded weighted sum of premultiplied channels, halves to even, as
// the blend uses it before keeping its low 8 bits.
int grayLevel(const GrayWeights& w, int red, int green, int blue);

}  // namespace imaging
