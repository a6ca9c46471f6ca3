// The float lanes' plan, and the bounds its proof relies on
// (docs/exactness.md, section 5).
#include "filter/float_plan.h"

#include <cstring>

#include "filter/convolve_scalar.h"

namespace qor::filter::simd {

namespace {

// The float lanes' sums M = z + 256 + G 2^-15, G at most 257, stay in
// [256, 512), where a float's last mantissa bit is worth 2^-15 (section 5,
// step 5).
static_assert(kFloatFractionMagic == 0x1p8f && kFloatFractionBits == 23 - 8);
static_assert(kFloatFractionMagic + kFloatQuotientHigh + 257 * 0x1p-15f < 0x1p9f && kFloatQuotientLow > 0.0f);

}  // namespace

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
