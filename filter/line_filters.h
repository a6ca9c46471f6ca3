// Every line filter, by kernel kind and instruction set: the same names in
// each namespace, so the scalar definition and its vector twins read side by
// side. Each has the LineFilter contract of dispatch.h; dispatch.cpp chooses
// among them.
//
//   scalar    convolveLine, medianLine: the definition (convolve_scalar.h,
//             median_scalar.h); any width of 1 or more.
//   sse2      convolveWholeLine   kernels asWholeKernel() accepted into
//   avx2                          plan.whole; 16-bit integer lanes
//                                 (convolve_whole_*.cpp).
//             convolveDoubleLine  any kernel, planned into plan.doubles;
//                                 double lanes, each doing the scalar
//                                 sequence of operations
//                                 (convolve_doubles_*.cpp).
//             medianLine          the median selection on 16-bit keys, the
//                                 doubles where keys tie (median_*.cpp).
//   avx2      convolveFloatLine   kernels planFloatKernel() accepted into
//                                 plan.floats; float lanes whose error is
//                                 bounded, flat windows settled from the
//                                 plan, and the scalar code for each other
//                                 channel the bound leaves in doubt
//                                 (convolve_floats_avx2.cpp).
//             convolveWholeSumLine
//                                 the same lanes for kernels planWholeSums()
//                                 accepted into plan.floats.sums: whole
//                                 weights summed exactly in integers by
//                                 16-bit dot products, then scaled once
//                                 (convolve_floats_avx2.cpp).
//   avx512    convolveWholeLine   the integer lanes at twice AVX2's width
//                                 (convolve_whole_avx512.cpp).
//             convolveFloatLine   float lanes at twice AVX2's width, each
//                                 window column's taps summed first
//                                 (convolve_floats_avx512.cpp).
//             convolveWholeSumLine
//                                 the same lanes for kernels planWholeSums()
//                                 accepted into plan.floats.sums: whole
//                                 weights summed exactly in integers, then
//                                 scaled once (convolve_sums_avx512.cpp).
//             medianLine          the keys at twice AVX2's width, AVX2's
//                                 doubles where they tie
//                                 (median_avx512.cpp).
//
// The vector filters take the columns whose window lies centred inside the
// line, in whole vectors, and hand border columns, and lines too narrow for
// a vector, to their scalar twin.
#pragma once

#include <cstdint>

#include "filter/dispatch.h"

namespace qor::filter {

namespace scalar {
// The convolution by the definition; reads plan.choice.kernel.
void convolveLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out);
// The median selection by the definition; reads nothing of the plan.
void medianLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out);
}  // namespace scalar

namespace sse2 {
// Integer lanes; reads plan.whole and, for borders, plan.choice.
void convolveWholeLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out);
// Double lanes; reads plan.doubles and, for borders, plan.choice.
void convolveDoubleLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out);
// Keys, then doubles where they tie; reads nothing of the plan.
void medianLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out);
}  // namespace sse2

namespace avx2 {
// The twins of sse2's, twice as wide; where the CPU has AVX2 only.
void convolveWholeLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out);
void convolveDoubleLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out);
// Float lanes; reads plan.floats and, for borders and doubtful pixels,
// plan.choice.
void convolveFloatLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out);
// Fills kernel.flatDown and anyFlatDown of a kernel planFloatKernel
// accepted, by running the float lanes on each flat window; once per frame.
// False (which the float lanes' error bound rules out) when a flat window's
// doubtful byte is further than one from the table's: the kernel must then
// take the double lanes.
[[nodiscard]] bool planFlatLanes(simd::FloatKernel& kernel);
// The same lanes summing whole weights in integers, for kernels
// planWholeSums() takes.
void convolveWholeSumLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out);
[[nodiscard]] bool planWholeSumLanes(simd::FloatKernel& kernel);
void medianLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out);
}  // namespace avx2

namespace avx512 {
// The twins of avx2's, twice as wide; where the CPU has AVX-512BW only
// (and, for the float lanes, FMA).
void convolveWholeLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out);
void convolveFloatLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out);
// avx2::planFlatLanes for these lanes.
[[nodiscard]] bool planFlatLanes(simd::FloatKernel& kernel);
// Where the CPU also has AVX-512 VNNI and VBMI.
void convolveWholeSumLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out);
[[nodiscard]] bool planWholeSumLanes(simd::FloatKernel& kernel);
void medianLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out);
}  // namespace avx512

}  // namespace qor::filter
