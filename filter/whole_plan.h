// The integer lanes' plan: which kernels may run in 16-bit integer lanes and
// give the double path's bytes, and the kernel those lanes read.
//
// Compiled once, with the build's baseline flags (whole_plan.cpp); nothing of
// it is inline, so no copy compiled with wider instructions can stand in for
// it elsewhere.
#pragma once

#include <cstdint>

#include "filter/kernel_selection.h"
#include "filter/kernel_tap.h"

namespace qor::filter::simd {

// A kernel whose weighted sums are small exact integers, in 16-bit lanes.
struct WholeKernel {
    int16_t weight[3][3];
    int16_t divisor;  // 1, 2, 4 or 5
    // The non-zero weights alone, in window order: integer sums are exact,
    // so leaving out the zero terms changes no sum.
    KernelTap<int16_t> taps[9];
    int32_t tapCount;
    // Bit 3P + Q set for each tap: the kernel's shape, which the vector
    // paths may know at compile time for the shapes of the presets.
    uint32_t tapMask;
};

// The largest sum of |weight| the integer lanes take: 64 * 255 = 16320 keeps
// every product and partial sum inside 16 bits and inside the range where
// the division by 5 is exact.
constexpr int32_t kMaxWeightMagnitude = 64;

// The multiplier that turns a division by 5 into a 16-bit high multiply:
// floor(S / 5) = (S * kFifthMultiplier) >> 16 for 0 <= S < 16384.
constexpr uint16_t kFifthMultiplier = 13108;

// Fills *whole and returns true when every coefficient of `kernel` is a whole
// number, their magnitudes add up to at most kMaxWeightMagnitude, and the
// divisor is exactly 1, 2, 4 or 5; returns false otherwise (NaN, infinities,
// fractions, -0 divisors and every other divisor), leaving *whole
// unspecified. For a kernel it accepts, 16-bit lanes that sum the taps,
// divide by an arithmetic shift (1, 2, 4) or by the high half of
// max(S, 0) * kFifthMultiplier (5), and pack with saturation give the scalar
// path's bytes: docs/exactness.md, section 1.
[[nodiscard]] bool asWholeKernel(const ActiveKernel& kernel, WholeKernel* whole);

}  // namespace qor::filter::simd
