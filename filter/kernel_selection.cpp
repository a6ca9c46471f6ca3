/*
 * Reduces an effect index to a median flag or a 3x3 kernel copied by value, so later changes to
 * the instance don't reach it.
 */
#include "filter/kernel_selection.h"

#include "filter/effect_table.h"

namespace qor::filter {

namespace {

ActiveKernel kernelFrom(const double (&weights)[9], double divisor) {
    ActiveKernel kernel{};
    // Row-major: weights[5] lands in coefficient[1][2].
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) kernel.coefficient[p][q] = weights[3 * p + q];
    kernel.divisor = divisor;
    return kernel;
}

}  // namespace

KernelChoice selectKernel(const FilterInstance& instance) {
    const int32_t effect = instance.effect;
    // The kernel is all zeros here, divisor included.
    if (effect == kMedianEffect) return {true, {}};
    if (effect == kUserKernelEffect)
        return {false, kernelFrom(instance.coefficients, instance.divisor)};
    // Checked before indexing: -1 selects kAllEdgesEffect instead of reading outside the table.
    const EffectPreset& preset =
        kEffectPresets[(effect >= 1 && effect <= 7) ? effect : kAllEdgesEffect];
    return {false, kernelFrom(preset.kernel, preset.divisor)};
}

}  // namespace qor::filter
