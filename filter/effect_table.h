// The ten effects: their popup labels and, for the convolution presets, their
// fixed kernels and divisors. Constant for the life of the module.
#pragma once

#include <cstdint>

namespace qor::filter {

constexpr int kEffectCount = 10;
constexpr int32_t kUserKernelEffect = 0;
constexpr int32_t kAllEdgesEffect = 8;
constexpr int32_t kMedianEffect = 9;

// A fixed kernel, row-major like FilterInstance::coefficients, and its divisor.
struct EffectPreset {
    double kernel[9];
    double divisor;
};

// The popup label of effect i, quoted exactly: every label but the first has
// one space before and one after its words. Known at compile time, so the
// panel's item list is a constant too.
inline constexpr const char* kEffectLabels[kEffectCount] = {
    "(Use Matrix)", " Soften ", " Sharpen ", " Emboss ", " Hor.Edges ",
    " Ver.Edges ", " Lighten ", " Darken ", " All Edges ", " Median ",
};

// The preset of effect index i for i in 1..8; entry 0 is unused.
extern const EffectPreset kEffectPresets[9];

}  // namespace qor::filter
