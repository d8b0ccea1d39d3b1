// Division by 255 in 16-bit lanes for the vector blend kernels: x / 255,
// truncated, equals (x * 0x8081) >> 23 for every 16-bit x, so a
// multiply-high by 0x8081 and a shift by 7 divide exactly.
#pragma once

namespace imaging::blend {

inline constexpr short kDivide255Magic = static_cast<short>(0x8081);
inline constexpr int kDivide255Shift = 7;

}  // namespace imaging::blend
