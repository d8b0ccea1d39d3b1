// The vector kernels behind blendRow for 32-bit targets without grey, one
// per instruction set. Each blends the leading pixels it can and returns how
// many it did; the caller finishes the rest with a narrower kernel. All of
// them give exactly the scalar formulas of Blend.h, bit for bit, for any
// source (colour above alpha saturates at 255 the same way).
#pragma once

#include <cstdint>

namespace imaging::blend {

// The kernels in the order blendRow prefers them, widest first.
enum class Kernel { Avx512, Avx2, Sse2, Scalar };

// Whether this processor (and build) can run the kernel; checked once.
bool available(Kernel kernel);

// Blends with exactly the given kernel and the scalar loop for what it
// leaves, so every kernel can be compared against the formulas on any
// machine that has it. blendRow picks the widest available by itself.
void blendRow32(Kernel kernel, const std::uint32_t* source, std::uint8_t* target, int count, int k);

int blendSse2(const std::uint32_t* source, std::uint8_t* target, int count, int k);
int blendAvx2(const std::uint32_t* source, std::uint8_t* target, int count, int k);
int blendAvx512(const std::uint32_t* source, std::uint8_t* target, int count, int k);

}  // namespace imaging::blend
