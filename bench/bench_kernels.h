// The settings every benchmark group runs: each preset, the median, and the
// user kernels people type most, by kind. The kind decides which arithmetic
// the module may use, so the table script reports the worst ratio per kind.
#pragma once

#include <cstdint>

#include "filter/effect_table.h"
#include "filter/filter_instance.h"

namespace qor::bench {

enum class KernelKind {
    kPreset,      // effects 1 to 8
    kMedian,      // effect 9
    kWholeUser,   // the user's kernel, whole or dyadic weights, any divisor
    kOtherUser,   // the user's kernel, any other weights
};

struct BenchKernel {
    const char* name;
    KernelKind kind;
    filter::FilterInstance instance;
};

// Every value has at most six significant digits, so the settings record
// the module benchmarks load carries each double exactly.
inline constexpr BenchKernel kBenchKernels[] = {
    {"Soften", KernelKind::kPreset, {{}, 9, 1}},
    {"Sharpen", KernelKind::kPreset, {{}, 9, 2}},
    {"Emboss", KernelKind::kPreset, {{}, 9, 3}},
    {"HorEdges", KernelKind::kPreset, {{}, 9, 4}},
    {"VerEdges", KernelKind::kPreset, {{}, 9, 5}},
    {"Lighten", KernelKind::kPreset, {{}, 9, 6}},
    {"Darken", KernelKind::kPreset, {{}, 9, 7}},
    {"AllEdges", KernelKind::kPreset, {{}, 9, 8}},
    {"Median", KernelKind::kMedian, {{}, 9, filter::kMedianEffect}},
    {"UserGaussian16", KernelKind::kWholeUser, {{1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 0}},
    {"UserBox9", KernelKind::kWholeUser, {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0}},
    // Eighths: whole weights over 8, written as fractions of divisor 1.
    {"UserDyadic", KernelKind::kWholeUser,
     {{-0.125, -0.25, -0.125, -0.25, 2.5, -0.25, -0.125, -0.25, -0.125}, 1, 0}},
    // Weights adding up to the divisor: flat areas give whole quotients.
    {"UserFractional", KernelKind::kOtherUser,
     {{0.1, -0.37, 1.9, 0.73, -0.61, 0.27, -1.3, 0.05, 0.93}, 1.7, 0}},
    {"UserArbitrary", KernelKind::kOtherUser,
     {{0.137, -0.52, 1.31, 0.763, 2.2, -0.91, 0.0417, 0.5, -0.27}, 3.7, 0}},
};

}  // namespace qor::bench
