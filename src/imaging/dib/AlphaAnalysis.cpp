/*
 * Classifies the alpha of a BGRA buffer and can premultiply it in place. One scan stops at the
 * first pixel whose colour is above its alpha, or at a non-transparent pixel after a transparent
 * one with colour. The scan's state and counts then choose the type. When premultiplying is asked
 * for, a second pass changes the pixels of type 6.
 */
#include "imaging/dib/AlphaAnalysis.h"

namespace imaging {

void ValidateAlphaChannel(std::uint8_t* bgra, std::size_t count, bool premultiply, bool& hasAlpha,
                          int& alphaType) {
  if (alphaType == -1) {
    hasAlpha = false;
    return;
  }
  // Once the state is TransparentWithColour, any later pixel that is not fully transparent falls
  // to the last branch. That makes the state NotPremultiplied and stops the scan, and the partial
  // counts then rule out type 1.
  enum { AllPremultiplied = 0, TransparentWithColour = 1, NotPremultiplied = 2 } state = AllPremultiplied;
  std::size_t transparent = 0, opaque = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = bgra + i * 4;
    const std::uint8_t a = p[3];
    if (a == 0) {
      if (state == AllPremultiplied && (p[0] | p[1] | p[2]) != 0) state = TransparentWithColour;
      ++transparent;
    } else if (a == 255 && state == AllPremultiplied) {
      ++opaque;
    } else if (state == AllPremultiplied && p[0] <= a && p[1] <= a && p[2] <= a) {
      // premultiplied and partly transparent
    } else {
      state = NotPremultiplied;
      break;
    }
  }

  // For an empty buffer both counts are 0 and equal to count, so it is type 1. A buffer made only
  // of transparent pixels that have colour is also type 1.
  if (transparent == count || opaque == count) {
    alphaType = 1;
    if (premultiply)
      for (std::size_t i = 0; i < count; ++i) bgra[i * 4 + 3] = 255;
    hasAlpha = false;
    return;
  }
  hasAlpha = true;
  if (state == AllPremultiplied) {
    alphaType = 7;
    return;
  }
  alphaType = 6;
  if (!premultiply) return;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* p = bgra + i * 4;
    const unsigned a = p[3];
    if (a == 0) {
      p[0] = p[1] = p[2] = 0;
    } else if (a != 255) {
      // Integer premultiply that truncates. For example, a channel of 200 with alpha 128 gives
      // 25600 / 255 = 100.
      p[0] = static_cast<std::uint8_t>(p[0] * a / 255);
      p[1] = static_cast<std::uint8_t>(p[1] * a / 255);
      p[2] = static_cast<std::uint8_t>(p[2] * a / 255);
    }
  }
}

}  // namespace imaging
