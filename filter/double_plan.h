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
    // 1 / divisor, usable in place of the division (see below) only when
    // useReciprocal is true.
    double reciprocal;
    bool useReciprocal;
};

// How the vector paths read a byte, and whether the division is needed, off
// the product q by the reciprocal: q is clamped into [kQuotientLow,
// kQuotientHigh] and kFractionMagic is added (see planDoubleKernel).
constexpr double kQuotientLow = 0.5;
constexpr double kQuotientHigh = 255.5;
constexpr double kFractionMagic = 0x1p36 + 0x1p16 + 0x1p8;

// Fills *plan from `kernel`; accepts every kernel.
//
// Why the zero weights may be left out: each lane's sum then starts with the
// first remaining product instead of 0.0 plus the products in order. For
// finite zero weights the left-out products are +0 or -0 (a channel value is
// finite), and adding a zero to a non-zero sum leaves it unchanged, so the
// two sums can differ at most in the sign of a zero. A zero sum of either
// sign gives byte 0 whatever the divisor (0, -0, a NaN or an infinity give 0
// or NaN quotients, every other divisor a zero), so the bytes are the same.
// The remaining terms keep their order; a NaN or infinite weight is kept.
//
// Why the reciprocal may replace the division: with r = RN(1/d) a normal,
// finite double, q = RN(S * r) and Q = RN(S / d) both lie within 2^-53 * |t|
// (plus a few units of 2^-106) of r's and of the true quotient t = S / d, so
// |q - Q| <= 3.0001 * 2^-53 * |t|, which is below 2^-43 for |q| <= 256. The
// byte is f(v) = clamp and truncate, which is monotone and changes value only
// at the integers 1..255. For |q| > 256, Q has q's sign and |Q| > 255, so
// f(Q) = f(q) (0 or 255). NaN sums give NaN for both; infinite sums give
// infinities of the same sign for both; S * r overflows only where |t| is far
// above 255 and falls below the normal range only where |t| is far below 1.
//
// How the vector paths take the byte from q, and when they may: the lane is
// clamped to c = max(min(q, kQuotientHigh), kQuotientLow), in this operand
// order so that a NaN gives kQuotientLow, and u = RN(c + kFractionMagic) is
// formed. u lies in [2^36, 2^37), where the doubles are the multiples of
// 2^-16, so u's 52 mantissa bits hold 2^32 + 2^24 + j with
// j = round(c * 2^16) < 2^24: bits 0..15 are F = j mod 2^16, bits 16..23 are
// n = floor(j / 2^16), bits 24 and 32 are the two ones of the magic. When
// F != 0, j is no multiple of 2^16 and |j * 2^-16 - c| <= 2^-17, so
// n + 2^-17 <= c <= n + 1 - 2^-17, and f(Q) = n:
//   - kQuotientLow < q < kQuotientHigh: c = q, and Q lies within 2^-43 of q,
//     strictly between n and n + 1 (n in 0..255), where f is n;
//   - q >= kQuotientHigh: c = 255.5, n = 255, and Q > 255, so f(Q) = 255;
//   - q <= kQuotientLow or NaN: c = 0.5, n = 0, and Q < 1 or NaN: f(Q) = 0.
// When F == 0 the lane must be divided after all. Of u's four 16-bit words
// only F can be zero (the others hold n + 256, 1 and the sign and exponent),
// so a block of lanes needs the division exactly when one of its words is 0.
// useReciprocal is false when d is 0, -0, infinite or NaN, or when 1/d is not
// a normal finite double (|d| above 2^1022 or far below 2^-1022).
void planDoubleKernel(const ActiveKernel& kernel, DoubleKernel* plan);

}  // namespace qor::filter::simd
