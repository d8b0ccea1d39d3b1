// The pixel budget: the most memory one image read from outside (a file, a
// byte array, a resource, the clipboard) may take as 32-bit pixels. Sizes in
// image headers are chosen by whoever made the file, and a header of a few
// bytes can ask for gigabytes; every decoder and loading route checks the
// size it is about to allocate against this one figure before it allocates or
// inflates anything.
//
// 2^28 bytes (256 MiB) is 67,108,864 pixels, 8192 x 8192: far above any
// picture this program shows, and the figure other image libraries (Qt's
// image reader among them) use as their default allocation limit.
//
// Images the program makes itself (canvases, scaled copies) are not held to
// it; the bitmap's own 32-bit byte-count rule applies to those.
#pragma once

#include <cstdint>

namespace core {

// Fuzzing builds lower the figure (VELMORA_PIXEL_BUDGET_BYTES): every check
// stays where it is, only legitimate images between that figure and 2^28
// bytes are refused instead of decoded, which under the sanitizers would
// cost seconds and gigabytes for each such input.
#ifdef VELMORA_PIXEL_BUDGET_BYTES
inline constexpr std::int64_t kPixelBudgetBytes = VELMORA_PIXEL_BUDGET_BYTES;
#else
inline constexpr std::int64_t kPixelBudgetBytes = std::int64_t{1} << 28;
#endif
static_assert(kPixelBudgetBytes >= (std::int64_t{1} << 20), "the budget is counted in whole MiB for Qt");
inline constexpr std::int64_t kPixelBudgetBytesPerPixel = 4;
inline constexpr std::int64_t kPixelBudgetPixels = kPixelBudgetBytes / kPixelBudgetBytesPerPixel;
// The same in whole MiB, the unit Qt's image reader takes its limit in.
inline constexpr int kPixelBudgetMiB = static_cast<int>(kPixelBudgetBytes >> 20);

// True when a width x height image of 32-bit pixels stays within the budget.
// Sizes of 0 or less never fit; hostile sizes cannot overflow the test.
constexpr bool fitsPixelBudget(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width <= kPixelBudgetPixels && height <= kPixelBudgetPixels / width;
}

}  // namespace core
