// One term of a kernel planned for the vector paths: its weight, in the
// lanes' own type, and the window position it reads.
#pragma once

#include <cstdint>

namespace qor::filter::simd {

template <class Weight>
struct KernelTap {
    Weight weight;
    uint8_t line;    // window line P
    uint8_t column;  // window column Q
};

}  // namespace qor::filter::simd
