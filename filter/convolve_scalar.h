// The convolution as it defines every output byte: one IEEE double operation
// at a time, in a fixed order, never fused. Every fast path of the
// convolution must give these bytes for every input.
#pragma once

#include <cstdint>

#include "filter/kernel_selection.h"
#include "filter/pixel_window.h"

namespace qor::filter {

// Clamps to 0..255 and truncates toward zero; a NaN passes both clamps and is
// written as 0.
[[nodiscard]] inline uint8_t clampToByte(double v) {
    if (v > 255.0) v = 255.0;
    if (v < 0.0) v = 0.0;
    if (v != v) return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}

// The three weighted sums, first line's first column first, each divided by
// the kernel's divisor, clamped and truncated into out[0..2] (red, green,
// blue).
inline void convolvePixel(const ActiveKernel& k, const PixelWindow& w, uint8_t out[3]) {
    double red = 0.0, green = 0.0, blue = 0.0;
    for (int p = 0; p < 3; ++p) {
        for (int q = 0; q < 3; ++q) {
            const double weight = k.coefficient[p][q];
            red = red + static_cast<double>(w.value[0][p][q]) * weight;
            green = green + static_cast<double>(w.value[1][p][q]) * weight;
            blue = blue + static_cast<double>(w.value[2][p][q]) * weight;
        }
    }
    out[0] = clampToByte(red / k.divisor);
    out[1] = clampToByte(green / k.divisor);
    out[2] = clampToByte(blue / k.divisor);
}

}  // namespace qor::filter
