// The kernel test for the integer path and the column plan of the vector
// paths; see simd_plan.h for the reasoning behind both.
#include "filter/simd_plan.h"

#include <cfloat>

namespace qor::filter::simd {

namespace {

// 13108 / 65536 exceeds 1/5 by 1/327680, so (S * 13108) >> 16 overshoots
// S / 5 by S / 327680, which stays below 1/5 (the least distance from a
// fifth to the next integer) for S < 65536 / 4 = 16384.
static_assert(kMaxWeightMagnitude * 255 < 16384);
static_assert(int32_t(kFifthMultiplier) * 5 == 65536 + 4);

// The magic sums of planDoubleKernel stay in [2^36, 2^37), where a double's
// last mantissa bit is worth 2^-16, and j = round(c * 2^16) fits in 24 bits.
static_assert(kFractionMagic + kQuotientLow >= 0x1p36 && kFractionMagic + kQuotientHigh < 0x1p37);
static_assert(kQuotientHigh * 0x1p16 < 0x1p24 && kQuotientLow > 0.0);

// The float lanes' sums u = c + 256 stay in [256, 512), where a float's last
// mantissa bit is worth 2^-15.
static_assert(kFloatFractionMagic == 0x1p8f && kFloatFractionBits == 23 - 8);
static_assert(kFloatFractionMagic + kFloatQuotientHigh < 0x1p9f && kFloatQuotientLow > 0.0f);

bool isWhole(double v) {
    // NaN and infinities fail the range test; the cast is then defined.
    return v >= -kMaxWeightMagnitude && v <= kMaxWeightMagnitude &&
           static_cast<double>(static_cast<int32_t>(v)) == v;
}

}  // namespace

bool asWholeKernel(const ActiveKernel& kernel, WholeKernel* whole) {
    const double d = kernel.divisor;
    if (!(d == 1.0 || d == 2.0 || d == 4.0 || d == 5.0)) return false;
    int32_t magnitude = 0;
    whole->tapCount = 0;
    whole->tapMask = 0;
    for (int p = 0; p < 3; ++p) {
        for (int q = 0; q < 3; ++q) {
            const double w = kernel.coefficient[p][q];
            if (!isWhole(w)) return false;
            const int32_t n = static_cast<int32_t>(w);
            magnitude += n < 0 ? -n : n;
            whole->weight[p][q] = static_cast<int16_t>(n);
            if (n != 0) {
                whole->taps[whole->tapCount++] = {static_cast<int16_t>(n), static_cast<uint8_t>(p),
                                                  static_cast<uint8_t>(q)};
                whole->tapMask |= 1u << (3 * p + q);
            }
        }
    }
    if (magnitude > kMaxWeightMagnitude) return false;
    whole->divisor = static_cast<int16_t>(d);
    return true;
}

void planDoubleKernel(const ActiveKernel& kernel, DoubleKernel* plan) {
    plan->tapCount = 0;
    plan->lines = 0;
    for (int p = 0; p < 3; ++p) {
        for (int q = 0; q < 3; ++q) {
            const double w = kernel.coefficient[p][q];
            if (w != 0.0) {
                plan->taps[plan->tapCount++] = {w, static_cast<uint8_t>(p), static_cast<uint8_t>(q)};
                plan->lines |= 1u << p;
            }
        }
    }
    const double d = kernel.divisor;
    const double r = 1.0 / d;
    plan->divisor = d;
    plan->reciprocal = r;
    // Written so that NaNs fail every test.
    const double magnitude = r < 0.0 ? -r : r;
    plan->useReciprocal = d == d && magnitude >= DBL_MIN && magnitude <= DBL_MAX;
}

bool planFloatKernel(const ActiveKernel& kernel, FloatKernel* plan) {
    // Written so that NaNs fail every range test.
    const auto inRange = [](double v, double low, double high) {
        const double magnitude = v < 0.0 ? -v : v;
        return magnitude >= low && magnitude <= high;
    };
    const double d = kernel.divisor;
    if (!inRange(d, 0x1p-900, 0x1p900)) return false;
    plan->tapCount = 0;
    plan->lines = 0;
    double total = 0.0;  // W
    for (int p = 0; p < 3; ++p) {
        for (int q = 0; q < 3; ++q) {
            const double c = kernel.coefficient[p][q];
            if (c == 0.0) continue;
            const double w = c / d;
            if (!inRange(c, 0x1p-900, 0x1p900) || !inRange(w, 0x1p-100, 0x1p20)) return false;
            plan->taps[plan->tapCount++] = {static_cast<float>(w), static_cast<uint8_t>(p),
                                            static_cast<uint8_t>(q)};
            plan->lines |= 1u << p;
            total += w < 0.0 ? -w : w;
        }
    }
    if (plan->tapCount == 0) return false;
    const double bound = 255.0 * total * ((plan->tapCount + 1) * 1.01 * 0x1p-24 + 0x1p-48);
    if (!(bound <= 0x1p-7)) return false;
    plan->guard = static_cast<int32_t>((bound + 0x1p-16) * 0x1p15) + 1;
    return true;
}

TileSplit splitTile(int32_t width, int32_t x0, int32_t x1, int32_t minColumns) {
    const int32_t begin = x0 > 1 ? x0 : 1;
    const int32_t end = x1 < width - 1 ? x1 : width - 1;
    if (end - begin < minColumns) return {x1, x1};
    return {begin, end};
}

}  // namespace qor::filter::simd
