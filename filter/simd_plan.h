// What the vector line filters share, free of any instruction-set code:
// which kernels the integer path may take, and how a tile's columns split
// into the part the vectors take and the part left to the scalar code.
//
// Everything here is compiled once, with the build's baseline flags, and
// called from the instruction-set files; nothing of it is inline, so no copy
// compiled with wider instructions can stand in for it elsewhere.
#pragma once

#include <cstdint>

#include "filter/kernel_selection.h"

namespace qor::filter::simd {

// A kernel whose weighted sums are small exact integers, in 16-bit lanes.
struct WholeKernel {
    int16_t weight[3][3];
    int16_t divisor;  // 1, 2, 4 or 5
    // The non-zero weights alone, in window order: integer sums are exact,
    // so leaving out the zero terms changes no sum.
    struct Tap {
        int16_t weight;
        uint8_t line;    // window line P
        uint8_t column;  // window column Q
    } taps[9];
    int32_t tapCount;
};

// The largest sum of |weight| the integer path takes: 64 * 255 = 16320 keeps
// every product and partial sum inside 16 bits and inside the range where
// the division by 5 below is exact.
constexpr int32_t kMaxWeightMagnitude = 64;

// Fills *whole and returns true when every coefficient of `kernel` is a whole
// number, their magnitudes add up to at most kMaxWeightMagnitude, and the
// divisor is exactly 1, 2, 4 or 5; returns false otherwise (NaN, infinities,
// fractions, -0 divisors and every other divisor), leaving *whole unspecified.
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
// for 0 <= S < 16384, see simd_plan.cpp), then a saturating pack to bytes,
// which maps negatives to 0 and everything above 255 to 255.
bool asWholeKernel(const ActiveKernel& kernel, WholeKernel* whole);

// The multiplier that turns a division by 5 into a 16-bit high multiply.
constexpr uint16_t kFifthMultiplier = 13108;

// Output columns [x0, x1) of a line `width` wide, split for a vector path:
// [x0, vectorBegin) and [vectorEnd, x1) go to the scalar code, and
// [vectorBegin, vectorEnd) holds only columns 1 .. width-2, whose window is
// centred on them, and is either empty or at least `minColumns` long.
struct TileSplit {
    int32_t vectorBegin;
    int32_t vectorEnd;
};
TileSplit splitTile(int32_t width, int32_t x0, int32_t x1, int32_t minColumns);

}  // namespace qor::filter::simd
