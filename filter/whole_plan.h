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

// A kernel whose quotients are exact fractions N / D of a small integer sum
// N over a whole D, in 16-bit lanes: the weights scaled to whole numbers
// with the divisor's sign folded into them, and the division by D made by
// a shift or a multiply-high (docs/exactness.md, section 1).
struct WholeKernel {
    int16_t weight[3][3];
    // D: 1, 2, 4, or any other from 3 to kZeroQuotient (where every quotient
    // is below one). For a power of two 2^s other than 1, 2 and 4
    // (kZeroQuotient among them), multiplier is 0 and floor(N / D) is
    // N >> shift, arithmetic, which is the floor for negative N too. For
    // any other D, floor(N / D) is ((N * multiplier) >> 16) >> shift for
    // 0 <= N <= 255 * kMaxWeightMagnitude.
    int32_t divisor;
    uint16_t multiplier;
    int32_t shift;
    // The non-zero weights alone, in window order: integer sums are exact,
    // so leaving out the zero terms changes no sum.
    KernelTap<int16_t> taps[9];
    int32_t tapCount;
    // Bit 3P + Q set for each tap: the kernel's shape, which the vector
    // paths may know at compile time for the shapes of the presets.
    uint32_t tapMask;
    // Set when every weight is sign * down[p] * across[q], the centre's
    // that plus `centre`, with down and across each 1 1 1 or 1 2 1 and sign
    // 1 or -1: the box blur and the Gaussian (sign 1, centre 0), and the
    // kernels that take a blur from a multiple of the pixel, as Sharpen does
    // (sign -1). A lane may then sum each window column down the lines by
    // `down`, those sums across by `across`, and add the centre's term: the
    // same whole N in another order (docs/exactness.md, section 1, step 4).
    bool blur;
    int8_t down[3];
    int8_t across[3];
    int8_t sign;
    int16_t centre;
};

// The largest sum of |weight| the integer lanes take: 128 * 255 = 32640
// keeps every product, pair of products and partial sum inside 16 bits and
// below 2^15, where the multiply-high divides exactly. Each weight also
// lies in -128..127, a signed byte (the AVX2 lanes add pairs with maddubs).
constexpr int32_t kMaxWeightMagnitude = 128;
// Every D of this or more gives quotients below one, so bytes of 0.
constexpr int32_t kZeroQuotient = 32768;
// The largest sum of |c_k| * 2^-L (L making them whole) for which every
// product and partial sum of the scalar path is exact.
constexpr double kMaxExactMagnitude = 0x1p44;

// Fills *whole and returns true when every coefficient of `kernel` is finite
// and a whole multiple of one power of two 2^L, the magnitudes c_k * 2^-L
// add up to at most kMaxExactMagnitude, the divisor is finite and not zero,
// and the weights so scaled, with the divisor's sign folded in and their
// common factors with D divided out, lie in -128..127 with magnitudes adding
// up to at most kMaxWeightMagnitude. Returns false otherwise (NaN,
// infinities, unrelated fractions, zero divisors, weights too large),
// leaving *whole unspecified. For a kernel it accepts, 16-bit lanes that sum
// the taps, divide by D as `divisor`, `multiplier` and `shift` say, and pack
// with saturation give the scalar path's bytes: docs/exactness.md,
// section 1.
//
// The presets give their own weights and D = divisor; 1 2 1 2 4 2 1 2 1 over
// 16 gives D = 16, 0.0625 0.125 0.0625 ... over 1 gives 1 2 1 ... over D = 16,
// whole weights over 2.5 give the weights doubled over D = 5, and a negative
// divisor gives the weights negated.
[[nodiscard]] bool asWholeKernel(const ActiveKernel& kernel, WholeKernel* whole);

}  // namespace qor::filter::simd
