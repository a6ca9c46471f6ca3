// Kernel selection: turns an instance's effect index into what one frame is
// filtered with. Made once per frame, before the first line is read.
#pragma once

#include "filter/filter_instance.h"

namespace qor::filter {

// The kernel and divisor applied to one frame; coefficient[P][Q] weights
// window line P, window column Q, with no mirroring.
struct ActiveKernel {
    double coefficient[3][3];
    double divisor;
};

struct KernelChoice {
    bool median;          // effect 9: pixels come from the median selection
    ActiveKernel kernel;  // meaningful only when !median
};

// Effect 0: the instance's own coefficients and divisor, unchanged. 1..7: that
// preset. 9: the median. Every other value (8, negatives, 10 and up): All Edges.
// Only reads the instance.
[[nodiscard]] KernelChoice selectKernel(const FilterInstance& instance);

}  // namespace qor::filter
