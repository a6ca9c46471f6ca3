// The per-pixel arithmetic that defines every output byte. These are the
// definition: fast paths must give the same bytes for every input, so each
// operation here is one IEEE double operation in a fixed order, never fused.
#pragma once

#include <cstdint>

#include "filter/kernel_selection.h"

namespace qor::filter {

// The 3x3 neighbourhood of one output pixel, value[c][P][Q] for channel c,
// window line P, window column Q.
struct PixelWindow {
    uint8_t value[3][3][3];
};

// Clamps to 0..255 and truncates toward zero; a NaN passes both clamps and is
// written as 0.
inline uint8_t clampToByte(double v) {
    if (v > 255.0) v = 255.0;
    if (v < 0.0) v = 0.0;
    if (v != v) return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}

// The three weighted sums, first line's first column first, each divided by
// the kernel's divisor.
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

inline double luminance(uint8_t red, uint8_t green, uint8_t blue) {
    const double r = static_cast<double>(red) * 0.3;
    const double g = static_cast<double>(green) * 0.59;
    const double b = static_cast<double>(blue) * 0.11;
    return (r + g) + b;
}

// One slot of the median network: a luminance and the window position it
// came from, which move together.
struct LuminanceSlot {
    double luminance;
    uint8_t line;
    uint8_t column;
};

inline void compareExchange(LuminanceSlot& a, LuminanceSlot& b) {
    if (a.luminance > b.luminance) {
        const LuminanceSlot t = a;
        a = b;
        b = t;
    }
}

// The median of the three column medians by luminance; the chosen pixel's
// colour is written unchanged. Slot 3Q+P starts with window pixel (P, Q).
inline void medianPixel(const PixelWindow& w, uint8_t out[3]) {
    LuminanceSlot s[9];
    for (int q = 0; q < 3; ++q) {
        for (int p = 0; p < 3; ++p) {
            s[3 * q + p] = {luminance(w.value[0][p][q], w.value[1][p][q], w.value[2][p][q]),
                            static_cast<uint8_t>(p), static_cast<uint8_t>(q)};
        }
    }
    compareExchange(s[0], s[2]);
    compareExchange(s[1], s[2]);
    compareExchange(s[0], s[1]);
    compareExchange(s[3], s[5]);
    compareExchange(s[4], s[5]);
    compareExchange(s[3], s[4]);
    compareExchange(s[6], s[8]);
    compareExchange(s[7], s[8]);
    compareExchange(s[6], s[7]);
    compareExchange(s[1], s[4]);
    compareExchange(s[4], s[7]);
    compareExchange(s[1], s[4]);
    const int p = s[4].line, q = s[4].column;
    // Whole numbers 0..255 pass the clamp unchanged.
    out[0] = w.value[0][p][q];
    out[1] = w.value[1][p][q];
    out[2] = w.value[2][p][q];
}

}  // namespace qor::filter
