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

// One channel's weighted sum, first line's first column first, divided by the
// kernel's divisor, clamped and truncated: value[P][Q] is the channel's
// window value at line P, column Q. The three channels' sums never meet, so
// each channel's byte is this, whichever channels are computed beside it.
[[nodiscard]] inline uint8_t convolveChannel(const ActiveKernel& k, const uint8_t (&value)[3][3]) {
    double sum = 0.0;
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) sum = sum + static_cast<double>(value[p][q]) * k.coefficient[p][q];
    return clampToByte(sum / k.divisor);
}

// The three channels' bytes into out[0..2] (red, green, blue).
inline void convolvePixel(const ActiveKernel& k, const PixelWindow& w, uint8_t out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = convolveChannel(k, w.value[c]);
}

}  // namespace qor::filter
