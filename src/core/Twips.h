// Form and control coordinates are twips; at the 96 dpi the design assumes,
// 15 twips make one pixel, and several controls step by exactly 15.
#pragma once

namespace core {

inline constexpr int kTwipsPerPixel = 15;

// Pixels from twips, truncated toward zero as the original integer division does.
constexpr int pixelsFromTwips(int twips) { return twips / kTwipsPerPixel; }
constexpr int twipsFromPixels(int pixels) { return pixels * kTwipsPerPixel; }

}  // namespace core
