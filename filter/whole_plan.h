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
// unspecified. A kernel it accepts gives, in the integer lanes, exactly the
// bytes of the scalar path.
//
// Why the integer path gives the double path's bytes for such a kernel: the
// channel values are integers 0..255 and the weights whole numbers, so every
// product and every partial sum is an integer of magnitude at most 16320,
// exact in a double; the double sum S is therefore the integer sum. (A -0
// weight only gives a -0 product, which leaves a non-zero sum unchanged and
// a zero sum zero; the byte of a zero sum is 0 either way.) The quotient
// S / d is then rounded once. For d = 1, 2, 4 it is exact. For d = 5 and S
// not a multiple of 5, S / 5 lies at least 1/5 from every integer while the
// rounding moves it by less than 2^-38, so it never crosses an integer.
// Hence clamping and truncating the double quotient gives exactly
//   0                    when S <= 0 (a negative quotient is clamped to 0),
//   min(255, floor(S/d)) when S > 0,
// which is what the integer lanes compute: S in 16 bits, floor(S/d) by an
// arithmetic shift for 1, 2, 4 or by (max(S, 0) * 13108) >> 16 for 5 (exact
// for 0 <= S < 16384, see whole_plan.cpp), then a saturating pack to bytes,
// which maps negatives to 0 and everything above 255 to 255.
[[nodiscard]] bool asWholeKernel(const ActiveKernel& kernel, WholeKernel* whole);

}  // namespace qor::filter::simd
