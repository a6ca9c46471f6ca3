// The median selection as it defines every output pixel: the luminance of
// each window pixel as a double, a fixed network of compare-exchanges on
// them, and the chosen pixel's colour unchanged. Every fast path of the
// median must choose a pixel of this colour for every input.
#pragma once

#include <cstdint>

#include "filter/pixel_window.h"

namespace qor::filter {

// ((red * 0.3) + (green * 0.59)) + blue * 0.11, each step one double
// operation.
[[nodiscard]] inline double luminance(uint8_t red, uint8_t green, uint8_t blue) {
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

// Exchanges the two slots when a's luminance is strictly greater than b's.
inline void compareExchange(LuminanceSlot& a, LuminanceSlot& b) {
    if (a.luminance > b.luminance) {
        const LuminanceSlot t = a;
        a = b;
        b = t;
    }
}

// The median of the three column medians by luminance; the chosen pixel's
// colour is written unchanged into out[0..2]. Slot 3Q+P starts with window
// pixel (P, Q).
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
