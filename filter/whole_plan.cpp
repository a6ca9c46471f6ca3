// The test that admits a kernel to the integer lanes, and the bounds its
// proof relies on (docs/exactness.md, section 1).
#include "filter/whole_plan.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace qor::filter::simd {

namespace {

// Sums of the lanes within 16 bits and below 2^15 for the multiply-high
// (steps 4 and 5); the AVX2 lanes take the weights as signed bytes, and
// every D of kZeroQuotient or more gives quotients below one (step 3).
static_assert(kMaxWeightMagnitude * 255 < 32768);
static_assert(kZeroQuotient == 32768 && kZeroQuotient > kMaxWeightMagnitude * 255);
// Every scalar product and partial sum exact (step 1).
static_assert(kMaxExactMagnitude * 255 < 0x1p53);

// The exponent of the lowest set bit of a finite non-zero v: |v| = m * 2^b
// with m an odd whole number below 2^53.
int lowestBit(double v) {
    int exponent = 0;
    const double mantissa = std::frexp(v < 0.0 ? -v : v, &exponent);  // in [0.5, 1)
    const uint64_t bits = static_cast<uint64_t>(std::ldexp(mantissa, 53));
    return exponent - 53 + __builtin_ctzll(bits);
}

// Written so that NaNs fail.
bool isFinite(double v) { return (v < 0.0 ? -v : v) <= DBL_MAX; }

int64_t greatestCommonDivisor(int64_t a, int64_t b) {
    while (b != 0) {
        const int64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// The shift, and for D not a power of two the multiply-high, that divide
// by D (step 5). D is at most kZeroQuotient, itself a power of two.
void planDivision(WholeKernel* whole) {
    const int32_t divisor = whole->divisor;
    whole->multiplier = 0;
    whole->shift = 0;
    if (divisor == 1 || divisor == 2 || divisor == 4) return;
    const int s = 31 - __builtin_clz(static_cast<uint32_t>(divisor));  // 2^s <= D < 2^(s + 1)
    whole->shift = s;
    if ((divisor & (divisor - 1)) != 0)
        whole->multiplier = static_cast<uint16_t>(((int64_t(1) << (16 + s)) + divisor - 1) / divisor);
}

// Finds the blur form of WholeKernel::blur, where the weights have it.
// Every weight of the form but the centre's is 1, 2 or 4 in magnitude, so
// that form has at most one factorisation, and the centre's term lies
// within -132..131.
void planBlur(WholeKernel* whole) {
    static constexpr int8_t kFactors[2][3] = {{1, 1, 1}, {1, 2, 1}};
    whole->blur = false;
    for (const auto& down : kFactors)
        for (const auto& across : kFactors)
            for (const int sign : {1, -1}) {
                bool same = true;
                for (int k = 0; k < 9 && same; ++k)
                    same = k == 4 || whole->weight[k / 3][k % 3] == sign * down[k / 3] * across[k % 3];
                if (!same) continue;
                whole->blur = true;
                for (int i = 0; i < 3; ++i) whole->down[i] = down[i], whole->across[i] = across[i];
                whole->sign = static_cast<int8_t>(sign);
                whole->centre = static_cast<int16_t>(whole->weight[1][1] - sign * down[1] * across[1]);
                return;
            }
}

}  // namespace

bool asWholeKernel(const ActiveKernel& kernel, WholeKernel* whole) {
    const double d = kernel.divisor;
    if (!isFinite(d) || d == 0.0) return false;
    // Step 1: the coefficients as a[k] * 2^low with whole a[k].
    int low = INT_MAX;
    for (int k = 0; k < 9; ++k) {
        const double c = kernel.coefficient[k / 3][k % 3];
        if (!isFinite(c)) return false;
        if (c != 0.0) low = std::min(low, lowestBit(c));
    }
    if (low == INT_MAX) low = 0;
    double a[9];
    double magnitude = 0.0;
    for (int k = 0; k < 9; ++k) {
        a[k] = std::ldexp(kernel.coefficient[k / 3][k % 3], -low);
        magnitude += a[k] < 0.0 ? -a[k] : a[k];
    }
    if (!(magnitude <= kMaxExactMagnitude)) return false;
    // Step 2: d = +-m * 2^f with m odd, so the quotient is
    // sum a[k] v[k] / (+-m * 2^(f - low)).
    const int f = lowestBit(d);
    const double m = std::ldexp(d < 0.0 ? -d : d, -f);
    const int g = f - low;
    const double divisor = g >= 0 ? std::ldexp(m, g) : m;
    const double scale = std::ldexp(d < 0.0 ? -1.0 : 1.0, g >= 0 ? 0 : -g);
    constexpr double kLargest = 0x1p62;  // int64_t arithmetic below
    if (!(divisor <= kLargest)) return false;
    int64_t scaled[9];
    for (int k = 0; k < 9; ++k) {
        const double v = a[k] * scale;
        if (!((v < 0.0 ? -v : v) <= kLargest)) return false;
        scaled[k] = static_cast<int64_t>(v);
    }
    int64_t common = static_cast<int64_t>(divisor);
    for (int64_t v : scaled) common = greatestCommonDivisor(common, v < 0 ? -v : v);
    // Step 3: the weights and D the lanes take.
    int32_t sum = 0;
    whole->tapCount = 0;
    whole->tapMask = 0;
    for (int k = 0; k < 9; ++k) {
        const int64_t n = scaled[k] / common;
        if (n < -128 || n > 127) return false;
        sum += static_cast<int32_t>(n < 0 ? -n : n);
        const int p = k / 3, q = k % 3;
        whole->weight[p][q] = static_cast<int16_t>(n);
        if (n != 0) {
            whole->taps[whole->tapCount++] = {static_cast<int16_t>(n), static_cast<uint8_t>(p),
                                              static_cast<uint8_t>(q)};
            whole->tapMask |= 1u << k;
        }
    }
    if (sum > kMaxWeightMagnitude) return false;
    whole->divisor = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(divisor) / common, kZeroQuotient));
    planDivision(whole);
    planBlur(whole);
    return true;
}

}  // namespace qor::filter::simd
