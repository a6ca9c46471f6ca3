// The 3x3 neighbourhood of one output pixel, as the scalar definition reads
// it: filled from a line's window by the border rule of line_window.h.
#pragma once

#include <cstdint>

#include "filter/line_window.h"

namespace qor::filter {

// value[c][P][Q] for channel c, window line P, window column Q.
struct PixelWindow {
    uint8_t value[3][3][3];
};

// The window of output column x (0 <= x < window.width) of the line whose
// channel lines `window` holds; reads only columns 0 .. width-1.
[[nodiscard]] inline PixelWindow pixelWindowAt(const LineWindow& window, int32_t x) {
    const int32_t start = windowStart(x, window.width);
    int32_t column[3];
    for (int q = 0; q < 3; ++q) column[q] = windowIndex(start, q, window.width);
    PixelWindow w;
    for (int p = 0; p < 3; ++p)
        for (int c = 0; c < 3; ++c)
            for (int q = 0; q < 3; ++q) w.value[c][p][q] = window.rows[p][c][column[q]];
    return w;
}

}  // namespace qor::filter
