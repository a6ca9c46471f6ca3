// The float lanes' plan: which kernels the approximate float lanes may take,
// the weights they use, and the guard within which a lane's byte is in doubt.
//
// Compiled once, with the build's baseline flags (float_plan.cpp); nothing of
// it is inline, so no copy compiled with wider instructions can stand in for
// it elsewhere.
#pragma once

#include <cstdint>

#include "filter/kernel_selection.h"
#include "filter/kernel_tap.h"

namespace qor::filter::simd {

// A kernel for the float lanes, which compute each quotient approximately,
// with a proven bound on the error, and hand every lane whose byte the bound
// leaves in doubt to the scalar code.
struct FloatKernel {
    // The weights that are not +0 or -0, each divided by the divisor and
    // rounded to float, in window order.
    KernelTap<float> taps[9];
    int32_t tapCount;
    // Bit P set when some tap reads window line P.
    uint32_t lines;
    // The fraction test's guard G, in units of 2^-15 (see planFloatKernel).
    int32_t guard;
};

// How the float lanes read a byte off their quotient R: c = max(min(R,
// kFloatQuotientHigh), kFloatQuotientLow), then u = RN(c + kFloatFractionMagic)
// in float, whose mantissa is round(c * 2^kFloatFractionBits).
constexpr float kFloatQuotientLow = 0.5f;
constexpr float kFloatQuotientHigh = 255.5f;
constexpr float kFloatFractionMagic = 256.0f;
constexpr int32_t kFloatFractionBits = 15;

// Fills *plan and returns true when the float lanes may take `kernel`: the
// divisor d and every weight c that is not zero are finite with magnitudes in
// [2^-900, 2^900], each c / d has a magnitude in [2^-100, 2^20], at least one
// weight is not zero, and the error bound E below is at most 2^-7. Returns
// false otherwise, leaving *plan unspecified; such kernels take the double
// lanes.
//
// Why the float lanes give the scalar path's bytes. Let v_k be a window's
// channel values (integers 0..255), w_k = c_k / d exactly, W = sum |w_k|, and
// t = sum w_k v_k, the true quotient; the scalar byte is f(Q) for its double
// quotient Q, where f clamps and truncates and changes value only at the
// integers 1..255.
//   - Q is within 2^-48 * 255 W of t. The scalar sum of nine products is an
//     inner product in double: |S - d t| <= g9 * sum |c_k| v_k with g9 =
//     9u / (1 - 9u) < 10u, u = 2^-53 (every product of a weight of at least
//     2^-900 with a value of at least 1 is normal, a sum too small to be
//     normal is exact, nothing overflows). Then Q = RN(S / d) adds at most
//     u |S / d| (and 2^-1074 should it fall below the normal range), so
//     |Q - t| <= (10u + u (1 + 10u)) * 255 W < 2^-48 * 255 W.
//   - R, the float lanes' quotient, is within (n + 1) * 1.001 * 2^-24 * 255 W
//     of t for n taps. Each weight is RN(RN(c_k / d)) in float, within
//     (2^-24 + 2^-53) |w_k| of w_k; the float lanes then form an inner
//     product of n terms in some order with unit roundoff 2^-24, within g_n
//     (< n * 1.00001 * 2^-24) times sum |weight| v_k of its exact value (every
//     product is a normal float, as |weight| >= 2^-100; nothing overflows, as
//     E <= 2^-7 keeps 255 W below 2^15).
// So |R - Q| <= E, where E = 255 W ((n + 1) * 1.01 * 2^-24 + 2^-48), computed
// in double with room for its own rounding. Then c = clamp(R) to [0.5, 255.5]
// and u = RN(c + 256) lies in [256, 512), where floats are the multiples of
// 2^-15: its mantissa is j = round(c * 2^15), |j * 2^-15 - c| <= 2^-16, with
// n = j >> 15 (0..255) and the fraction F = j mod 2^15. With the guard G =
// floor((E + 2^-16) * 2^15) + 1, G * 2^-15 - 2^-16 > E; so when
// G <= F <= 2^15 - G, c lies farther than E from n and from n + 1:
//   - 0.5 < R < 255.5: c = R, and Q lies strictly between n and n + 1, where
//     f is n;
//   - R >= 255.5: n = 255, and Q > 255 (E < 2^-7), so f(Q) = 255;
//   - R <= 0.5: n = 0, and Q < 1, so f(Q) = 0.
// The lanes test it as ((u's bits - G) mod 2^15) <= 2^15 - 2G, and take n
// where it holds; where it fails the pixel is computed by the scalar code.
[[nodiscard]] bool planFloatKernel(const ActiveKernel& kernel, FloatKernel* plan);

}  // namespace qor::filter::simd
