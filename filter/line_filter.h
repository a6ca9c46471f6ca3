// Filtering one output line into a tile of pixels ready for putPixel.
//
// A line filter computes output columns [x0, x1) of one line from its window.
// Pixel x lands at out + kTileStride * (x - x0): its red, green and blue
// bytes, then a pad byte that putPixel never reads (a filter may leave it or
// write it). The four-byte stride lets the vector paths store whole words
// instead of shuffling bytes into threes.
//
// The scalar line filter is the definition of the result; every other path
// must give the same three bytes per pixel for every input. Each path has the
// same functions under its own namespace; dispatch.cpp chooses among them.
#pragma once

#include <cstdint>

#include "filter/kernel_selection.h"
#include "filter/line_window.h"
#include "filter/simd_plan.h"

namespace qor::filter {

constexpr int32_t kTileStride = 4;

// What stays fixed for a whole frame, made once before its first line: the
// kernel choice and what the vector paths plan from it.
struct LinePlan {
    KernelChoice choice;
    simd::WholeKernel whole;     // filled for convolveWholeLine
    simd::DoubleKernel doubles;  // filled for convolveLine
    simd::FloatKernel floats;    // filled for convolveFloatLine
};

using LineFilter = void (*)(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1,
                            uint8_t* out);

namespace scalar {
// The plain definition: every pixel's window filled, then the convolution or
// the median selection of pixel_ops.h. Serves any frame width of 1 or more.
// Reads plan.choice only.
void filterLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out);
}  // namespace scalar

// The vector paths. Each takes the columns whose window lies centred inside
// the line in vectors and hands border columns, and lines too narrow for a
// vector, to scalar::filterLine.
//
//   convolveWholeLine: kernels that asWholeKernel() accepted into
//                      plan.whole (simd_plan.h); 16-bit integer lanes.
//   convolveLine:      any kernel, planned into plan.doubles; double lanes,
//                      each doing the scalar sequence of operations.
//   convolveFloatLine: kernels that planFloatKernel() accepted into
//                      plan.floats; float lanes whose error is bounded, and
//                      the scalar code for each pixel the bound leaves in
//                      doubt (AVX2 only).
//   medianLine:        the median selection; no kernel is read.
namespace sse2 {
void convolveWholeLine(const LinePlan&, const LineWindow&, int32_t x0, int32_t x1, uint8_t* out);
void convolveLine(const LinePlan&, const LineWindow&, int32_t x0, int32_t x1, uint8_t* out);
void medianLine(const LinePlan&, const LineWindow&, int32_t x0, int32_t x1, uint8_t* out);
}  // namespace sse2

namespace avx2 {
void convolveWholeLine(const LinePlan&, const LineWindow&, int32_t x0, int32_t x1, uint8_t* out);
void convolveLine(const LinePlan&, const LineWindow&, int32_t x0, int32_t x1, uint8_t* out);
void convolveFloatLine(const LinePlan&, const LineWindow&, int32_t x0, int32_t x1, uint8_t* out);
void medianLine(const LinePlan&, const LineWindow&, int32_t x0, int32_t x1, uint8_t* out);
}  // namespace avx2

}  // namespace qor::filter
