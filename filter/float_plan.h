// The float lanes' plan: which kernels the approximate float lanes may take,
// the weights they use, and the guard within which a lane's byte is in doubt;
// and, for kernels of decimal weights, the whole weights that let the lanes
// sum in integers before the one rounding to float.
//
// Compiled once, with the build's baseline flags (float_plan.cpp); nothing of
// it is inline, so no copy compiled with wider instructions can stand in for
// it elsewhere.
#pragma once

#include <cstdint>

#include "filter/kernel_selection.h"

namespace qor::filter::simd {

// The weights of a kernel whose coefficients are whole numbers over 10^p
// (what users type: decimals), for lanes that add the products of whole
// weights and channel values exactly in 32-bit integers, then multiply the
// sum N by `scale` once, in float. Each whole weight K of window line P,
// column Q is split into K = 256 h + l with l and h signed bytes, l in
// byte Q of low[P] and h in byte Q of high[P] (byte 3 zero), as the
// integer dot products of four unsigned bytes by four signed ones read
// them; highLines has bit P set where some h of line P is not zero.
struct WholeSums {
    uint32_t low[3];
    uint32_t high[3];
    uint32_t highLines;
    // RN_f(1 / (10^p d)).
    float scale;
};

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
    // Filled by planWholeSums, for the lanes that sum in integers.
    WholeSums sums;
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

// The most decimal places planWholeSums looks for, and the largest whole
// weight it takes: 256 h + l with h and l signed bytes, h at most 127.
constexpr int kMaxSumDecimals = 9;
constexpr int32_t kMaxSumWeight = 127 * 256;
// The largest magnitude of an integer sum N: every whole number up to it
// is a float, so N's conversion is exact.
constexpr int32_t kMaxWholeSum = 1 << 24;

// For a kernel planFloatKernel accepted into *plan: fills plan->sums and
// returns true when, for the least p in 0..kMaxSumDecimals for which one
// exists, every coefficient c is within 2^-40 |c 10^p| of a whole number K
// (its decimal digits end by place p), every |K| is at most kMaxSumWeight,
// 255 times the sum of the positive K (and of the negative ones' magnitudes)
// is at most kMaxWholeSum, and the error of R = RN_f(N * scale), with
// N = sum K v exact, leaves the plan's guard enough room: E_s = 255 W
// (2.01 * 2^-24 + 2^-39 + 2^-47) below guard * 2^-15 - 2^-16, W being the
// sum of |c / d|. Then R lies within E_s of the scalar quotient and the
// float lanes' fraction test, guard and flat table hold for it as they do
// for their own sums (docs/exactness.md, section 9). Returns false
// otherwise (a coefficient with more decimal places, or too large), leaving
// plan->sums unspecified; the kernel keeps the float lanes' own sums.
[[nodiscard]] bool planWholeSums(const ActiveKernel& kernel, FloatKernel* plan);

}  // namespace qor::filter::simd
