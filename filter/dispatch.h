// The engine's choice of a line filter, once per frame: what a line filter
// is, what stays fixed for the frame it filters, and the one function that
// picks it. Included only inside the engine (filter/); everything outside
// asks for a path through process.h's LinePath.
//
// A line filter computes output columns [x0, x1) of one line from its window.
// Pixel x lands at out + kTileStride * (x - x0): its red, green and blue
// bytes, then a pad byte that putPixel never reads (a filter may leave it or
// write it). The four-byte stride lets the vector paths store whole words
// instead of shuffling bytes into threes.
#pragma once

#include <cstdint>

#include "filter/double_plan.h"
#include "filter/float_plan.h"
#include "filter/kernel_selection.h"
#include "filter/line_window.h"
#include "filter/process.h"
#include "filter/whole_plan.h"

namespace qor::filter {

constexpr int32_t kTileStride = 4;

// What stays fixed for a whole frame, made once before its first line: the
// kernel choice and what the vector paths plan from it.
struct LinePlan {
    KernelChoice choice;
    simd::WholeKernel whole;     // filled for the integer lanes
    simd::DoubleKernel doubles;  // filled for the double lanes
    simd::FloatKernel floats;    // filled for the float lanes
};

// Output columns [x0, x1) of the line whose window is `window` into `out`,
// as described above; 0 <= x0 <= x1 <= window.width. Reads `plan` (only the
// part its own kernel kind planned) and columns 0 .. width-1 of the window's
// lines; allocates nothing.
using LineFilter = void (*)(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1,
                            uint8_t* out);

// The line filter that `path` uses for `choice` on this CPU, with `plan`
// filled for it (the choice, and what that filter plans from the kernel);
// a path that is not available gives the scalar line filter. Never null.
[[nodiscard]] LineFilter lineFilterFor(const KernelChoice& choice, LinePath path, LinePlan& plan);

}  // namespace qor::filter
