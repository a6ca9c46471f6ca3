// The float lanes' plan, and the bounds its proof relies on
// (docs/exactness.md, section 5).
#include "filter/float_plan.h"

#include <cmath>
#include <cstring>

#include "filter/convolve_scalar.h"

namespace qor::filter::simd {

namespace {

// The float lanes' sums M = z + 256 + G 2^-15, G at most 257, stay in
// [256, 512), where a float's last mantissa bit is worth 2^-15 (section 5,
// step 5).
static_assert(kFloatFractionMagic == 0x1p8f && kFloatFractionBits == 23 - 8);
static_assert(kFloatFractionMagic + kFloatQuotientHigh + 257 * 0x1p-15f < 0x1p9f && kFloatQuotientLow > 0.0f);

// The whole sums: every partial sum of products K v within 32-bit lanes,
// the low and high parts' sums too (section 9, step 2), and every N a float.
static_assert(kMaxSumWeight < (1 << 15) && 255.0 * 9 * 128 * 256 < 0x1p31);
static_assert(kMaxWholeSum == 1 << 24 && int64_t{255} * 9 * kMaxSumWeight < (int64_t{1} << 31));

// Splits a whole weight K into 256 h + l with l in -128..127; true when h
// is a signed byte too.
bool splitWeight(int32_t whole, int32_t* high, int32_t* low) {
    *high = static_cast<int32_t>(std::floor((whole + 128) / 256.0));
    *low = whole - 256 * *high;
    return *high >= -128 && *high <= 127 && *low >= -128 && *low <= 127;
}

}  // namespace

bool planWholeSums(const ActiveKernel& kernel, FloatKernel* plan) {
    const double d = kernel.divisor;
    double scale = 1.0;
    for (int places = 0; places <= kMaxSumDecimals; ++places, scale *= 10.0) {
        WholeSums sums = {{0, 0, 0}, {0, 0, 0}, 0, 0.0f};
        double positive = 0.0, negative = 0.0, total = 0.0;
        bool whole = true;
        for (int p = 0; p < 3 && whole; ++p) {
            for (int q = 0; q < 3 && whole; ++q) {
                const double c = kernel.coefficient[p][q];
                const double r = c * scale;  // 10^p is a double for p <= 22
                const double k = std::floor(r + 0.5);
                const double magnitude = k < 0.0 ? -k : k;
                const double off = r - k;
                if (!((off < 0.0 ? -off : off) <= 0x1p-40 * (r < 0.0 ? -r : r)) || !(magnitude <= kMaxSumWeight)) {
                    whole = false;
                    break;
                }
                (k < 0.0 ? negative : positive) += magnitude;
                const double w = c / d;
                total += w < 0.0 ? -w : w;
                int32_t high = 0, low = 0;
                if (!splitWeight(static_cast<int32_t>(k), &high, &low)) return false;  // ruled out by kMaxSumWeight
                sums.low[p] |= static_cast<uint32_t>(low & 0xff) << 8 * q;
                sums.high[p] |= static_cast<uint32_t>(high & 0xff) << 8 * q;
                if (high != 0) sums.highLines |= 1u << p;
            }
        }
        if (!whole) continue;
        if (!(255.0 * (positive > negative ? positive : negative) <= kMaxWholeSum)) return false;
        const double bound = 255.0 * total * (2.01 * 0x1p-24 + 0x1p-39 + 0x1p-47);
        if (!(bound < plan->guard * 0x1p-15 - 0x1p-16)) return false;
        sums.scale = static_cast<float>(1.0 / (scale * d));
        plan->sums = sums;
        return true;
    }
    return false;
}

bool planFloatKernel(const ActiveKernel& kernel, FloatKernel* plan) {
    // Written so that NaNs fail every range test.
    const auto inRange = [](double v, double low, double high) {
        const double magnitude = v < 0.0 ? -v : v;
        return magnitude >= low && magnitude <= high;
    };
    const double d = kernel.divisor;
    if (!inRange(d, 0x1p-900, 0x1p900)) return false;
    plan->lines = 0;
    // W, each window column's sum W_q of |w|, and the sum of the partial
    // sums of |w| down each column, the lanes' order of addition (section
    // 5, step 3).
    double total = 0.0;
    double columnTotal[3] = {0.0, 0.0, 0.0};
    double columnPartialSums = 0.0;
    for (int p = 0; p < 3; ++p) {
        for (int q = 0; q < 3; ++q) {
            const double c = kernel.coefficient[p][q];
            plan->grid[p][q] = 0.0f;
            if (c == 0.0) continue;
            const double w = c / d;
            if (!inRange(c, 0x1p-900, 0x1p900) || !inRange(w, 0x1p-100, 0x1p20)) return false;
            plan->grid[p][q] = static_cast<float>(w);
            plan->lines |= 1u << p;
            const double magnitude = w < 0.0 ? -w : w;
            total += magnitude;
            columnTotal[q] += magnitude;
            columnPartialSums += columnTotal[q];
        }
    }
    if (plan->lines == 0) return false;
    // The roundings of the column sums, then of (C0 + C1) and of its sum
    // with C2.
    const double rounded = columnPartialSums + (columnTotal[0] + columnTotal[1]) + total;
    const double bound = 255.0 * ((total + rounded) * 1.01 * 0x1p-24 + total * 0x1p-48);
    if (!(bound <= 0x1p-7)) return false;
    plan->guard = static_cast<int32_t>((bound + 0x1p-16) * 0x1p15) + 1;
    // Every channel of a flat window gives the same byte; red stands for all.
    for (int v = 0; v < 256; ++v) {
        PixelWindow window;
        std::memset(window.value, v, sizeof window.value);
        uint8_t bytes[3];
        convolvePixel(kernel, window, bytes);
        plan->flat[v] = bytes[0];
    }
    return true;
}

}  // namespace qor::filter::simd
