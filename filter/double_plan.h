// The double lanes' plan: the terms of a kernel that can change a byte, and
// whether a product by the reciprocal may stand in for the division.
//
// Compiled once, with the build's baseline flags (double_plan.cpp); nothing
// of it is inline, so no copy compiled with wider instructions can stand in
// for it elsewhere.
#pragma once

#include <cstdint>

#include "filter/kernel_selection.h"
#include "filter/kernel_tap.h"

namespace qor::filter::simd {

// A kernel for the double lanes: the terms that can change a byte, and how
// each quotient is formed.
struct DoubleKernel {
    // The weights that are not +0 or -0, in window order (line by line, then
    // column): the order in which the scalar path adds them.
    KernelTap<double> taps[9];
    int32_t tapCount;
    // Bit P set when some tap reads window line P: the rows of other lines
    // need not be converted.
    uint32_t lines;
    double divisor;
    // RN(1 / divisor), usable in place of the division only when
    // useReciprocal is true.
    double reciprocal;
    bool useReciprocal;
};

// How the vector paths read a byte, and whether the division is needed, off
// the product q by the reciprocal: q is clamped into [kQuotientLow,
// kQuotientHigh] and kFractionMagic is added; the sum's low 16 bits are zero
// where the lane needs the division, its next eight bits are the byte
// (docs/exactness.md, section 4).
constexpr double kQuotientLow = 0.5;
constexpr double kQuotientHigh = 255.5;
constexpr double kFractionMagic = 0x1p36 + 0x1p16 + 0x1p8;

// Fills *plan from `kernel`; accepts every kernel (NaN, infinite and zero
// weights and divisors included). The taps are the weights that are not +0
// or -0, in window order; useReciprocal is false when d is 0, -0, infinite
// or NaN, or when 1/d is not a normal finite double (|d| above 2^1022 or far
// below 2^-1022). Lanes that sum the taps in order, each product and sum
// rounded on its own, and divide by the divisor (or, with useReciprocal,
// read the byte off the product by the reciprocal as above) give the scalar
// path's bytes: docs/exactness.md, sections 2 to 4.
void planDoubleKernel(const ActiveKernel& kernel, DoubleKernel* plan);

}  // namespace qor::filter::simd
