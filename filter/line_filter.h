// Filtering one output line into a tile of RGB triples.
//
// A line filter computes output columns [x0, x1) of one line from its window
// and writes 3 * (x1 - x0) bytes, red, green, blue per pixel. The scalar line
// filter is the definition of the result; every other path must give the same
// bytes for every input.
#pragma once

#include <cstdint>

#include "filter/kernel_selection.h"
#include "filter/line_window.h"

namespace qor::filter {

using LineFilter = void (*)(const KernelChoice& choice, const LineWindow& window, int32_t x0,
                            int32_t x1, uint8_t* out);

namespace scalar {
void filterLine(const KernelChoice& choice, const LineWindow& window, int32_t x0, int32_t x1,
                uint8_t* out);
}  // namespace scalar

}  // namespace qor::filter
