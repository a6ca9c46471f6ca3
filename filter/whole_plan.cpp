// The test that admits a kernel to the integer lanes, and the bounds its
// proof relies on (docs/exactness.md, section 1).
#include "filter/whole_plan.h"

namespace qor::filter::simd {

namespace {

// Sums of magnitude below 2^14 fit 16-bit lanes, and 13108 / 65536 exceeds
// 1/5 by 1/81920, so (S * 13108) >> 16 overshoots S / 5 by S / 81920, which
// stays below 1/5 (the least distance from a fifth to the next integer) for
// S < 16384 (steps 4 and 5). The AVX2 lanes take the weights as signed
// bytes.
static_assert(kMaxWeightMagnitude * 255 < 16384);
static_assert(int32_t(kFifthMultiplier) * 5 == 65536 + 4);
static_assert(kMaxWeightMagnitude <= 127);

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

}  // namespace qor::filter::simd
