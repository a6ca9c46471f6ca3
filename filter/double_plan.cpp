// The double lanes' plan, and the bounds its proof relies on
// (docs/exactness.md, sections 2 to 4).
#include "filter/double_plan.h"

#include <cfloat>

namespace qor::filter::simd {

namespace {

// The magic sums stay in [2^36, 2^37), where a double's last mantissa bit is
// worth 2^-16, and j = round(z * 2^16) fits in 24 bits (section 4, step 1).
static_assert(kFractionMagic + kQuotientLow >= 0x1p36 && kFractionMagic + kQuotientHigh < 0x1p37);
static_assert(kQuotientHigh * 0x1p16 < 0x1p24 && kQuotientLow > 0.0);

}  // namespace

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

}  // namespace qor::filter::simd
