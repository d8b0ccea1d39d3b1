/*
 * Maps a formula number to three single-precision channel weights, and turns premultiplied red,
 * green and blue into one grey level rounded half to even.
 */
#include "imaging/render/GrayScale.h"

#include "core/Numbers.h"

namespace imaging {

GrayWeights GetGrayScaleWeights(int formula) {
  switch (formula) {
    case 1: return {0.213f, 0.715f, 0.072f};
    case 2: return {0.333f, 0.334f, 0.333f};
    case 3: return {0.8f, 0.1f, 0.1f};
    case 4: return {0.1f, 0.8f, 0.1f};
    case 5: return {0.1f, 0.1f, 0.8f};
    case 6: return {0.45f, 0.45f, 0.1f};
    case 7: return {0.1f, 0.45f, 0.45f};
    default: return {0.299f, 0.587f, 0.114f};
  }
}

int grayLevel(const GrayWeights& w, int red, int green, int blue) {
  // Single-precision products and sum, as the weights are singles.
  const float sum = static_cast<float>(red) * w.red + static_cast<float>(green) * w.green +
                    static_cast<float>(blue) * w.blue;
  // For example, with the default weights and all three channels at 100, the single-precision sum
  // lands near 100.0, so the level is 100; an exact .5 sum goes to the even neighbour.
  return static_cast<int>(core::roundHalfEven(static_cast<double>(sum)));
}

}  // namespace imaging
