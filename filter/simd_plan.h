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

// One term of a planned kernel: its weight and the window position it reads.
template <class Weight>
struct KernelTap {
    Weight weight;
    uint8_t line;    // window line P
    uint8_t column;  // window column Q
};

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
bool planFloatKernel(const ActiveKernel& kernel, FloatKernel* plan);

// The median's integer keys. The luminance double L of (r, g, b), formed as
// ((r * 0.3) + (g * 0.59)) + b * 0.11 with five roundings and constants each
// within 2^-53 of 0.3, 0.59, 0.11, lies within 2e-13 of k / 100 for the key
// k = 30 r + 59 g + 11 b (0..25500): every error is at most 2^-53 times a
// quantity below 256. Distinct keys differ by at least 1, their luminances
// by at least 0.01 - 4e-13, so for distinct keys L_a > L_b exactly when
// k_a > k_b; so L_a <= L_b implies k_a <= k_b. Equal keys of different
// colours (such as (100, 100, 100) and (58, 140, 0)) may give any order of
// doubles, equal ones included.
//
// Hence the network on the doubles moves the keys as min and max would: a
// step (i, j) that exchanges has L_i > L_j, so k_i >= k_j, and one that does
// not has k_i <= k_j; either way slot i ends with min(k_i, k_j) and slot j
// with the max. So after the column steps each column's middle slot holds a
// pixel of key m_c, the median of that column's three keys, and after the
// last steps slot 4 holds one of the three middles whose key is K, the
// median of m_0, m_1, m_2: both known from the keys alone. Only which pixel
// of that key lands there can depend on the doubles. So when every pixel of
// key m_c in column c has one colour, that is the colour of the column's
// middle; and when every middle of key K has one colour, that is the chosen
// colour. The vector paths take those colours and note in a lane where
// either condition fails (a column whose middle key two colours hold, or two
// middles of key K in different colours); such windows are redone with the
// doubles. Given k, the lane g << 8 | r tells colours apart (b = (k - 30 r -
// 59 g) / 11), and the chosen pixel's blue comes back from it by a high
// multiply: (11 b * 5958) >> 16 = b + (2 b >> 16) = b for b in 0..255.
constexpr int16_t kRedKeyWeight = 30;
constexpr int16_t kGreenKeyWeight = 59;
constexpr int16_t kBlueKeyWeight = 11;
constexpr uint16_t kEleventhMultiplier = 5958;
static_assert(kEleventhMultiplier * 11 == 65536 + 2);
static_assert((kRedKeyWeight + kGreenKeyWeight + kBlueKeyWeight) * 255 < 32768);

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
