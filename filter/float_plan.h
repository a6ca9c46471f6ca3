// The float lanes' plan: which kernels the approximate float lanes may take,
// the weights they use, and the guard within which a lane's byte is in doubt.
//
// Compiled once, with the build's baseline flags (float_plan.cpp); nothing of
// it is inline, so no copy compiled with wider instructions can stand in for
// it elsewhere.
#pragma once

#include <cstdint>

#include "filter/kernel_selection.h"

namespace qor::filter::simd {

// A kernel for the float lanes, which compute each quotient approximately,
// with a proven bound on the error, and hand every lane whose byte the bound
// leaves in doubt to the scalar code.
struct FloatKernel {
    // grid[P][Q]: the coefficient of window line P, column Q divided by the
    // divisor and rounded to float, +0 where the coefficient is +0 or -0.
    float grid[3][3];
    // Bit P set when some tap reads window line P.
    uint32_t lines;
    // The fraction test's guard G = floor((E + 2^-16) * 2^15) + 1, in units
    // of 2^-15 (see planFloatKernel).
    int32_t guard;
    // flat[v]: the scalar path's byte for a channel whose nine window values
    // all equal v, which depends on v alone; the lanes' plan step compares
    // their own flat bytes with it (docs/exactness.md, section 7).
    uint8_t flat[256];
    // Bit v of flatDown[v / 32] set when the lanes' own byte for a flat
    // window of v is in doubt and one more than flat[v]; anyFlatDown when
    // some bit is. Filled after planFloatKernel by the lanes' own plan step
    // (avx2::planFlatLanes), which runs the lanes on every flat window: a
    // doubtful flat lane outside the set already holds the scalar byte.
    uint32_t flatDown[8];
    bool anyFlatDown;
};

// How the float lanes read a byte off their quotient R: z = max(min(R,
// kFloatQuotientHigh), kFloatQuotientLow), then M = RN(z + kFloatFractionMagic
// + guard * 2^-kFloatFractionBits) in float, whose mantissa is round(z *
// 2^kFloatFractionBits) + guard: the byte in its top eight bits, the fraction
// (moved by the guard) below.
constexpr float kFloatQuotientLow = 0.5f;
constexpr float kFloatQuotientHigh = 255.5f;
constexpr float kFloatFractionMagic = 256.0f;
constexpr int32_t kFloatFractionBits = 15;

// Fills *plan (its flat table by the scalar code) and returns true when the
// float lanes may take `kernel`: the divisor d and every coefficient c that
// is not zero are finite with magnitudes in [2^-900, 2^900], each c / d has
// a magnitude in [2^-100, 2^20], at least one coefficient is not zero, and
// the error bound E = 255 ((W + B) * 1.01 * 2^-24 + W 2^-48) is at most
// 2^-7. The lanes sum each window column q down its lines to C_q, then add
// (C_0 + C_1) + C_2; W is the sum of |c / d| over the taps, W_q over column
// q's, and B the sum of each column's partial sums of |c / d| down its
// lines, plus W_0 + W_1, plus W.
// Returns false otherwise, leaving *plan unspecified; such kernels take the
// double lanes.
//
// Float lanes whose quotient R lies within E of the scalar quotient read the
// scalar byte off M wherever the fraction F' below its byte is at least
// 2 * guard; every lane where it is less must take its byte from the flat
// table, where its channel's window is flat, or from the scalar code. The proof, and why E bounds the float lanes' error:
// docs/exactness.md, section 5.
[[nodiscard]] bool planFloatKernel(const ActiveKernel& kernel, FloatKernel* plan);

}  // namespace qor::filter::simd
