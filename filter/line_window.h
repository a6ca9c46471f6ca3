// The window of one output line: the nine channel lines that fetchLine gave
// for the three window lines, and the border rule that places the 3x3 window
// inside the frame.
#pragma once

#include <cstdint>

namespace qor::filter {

struct LineWindow {
    // rows[P][c]: window line P (0..2), channel c (0 red, 1 green, 2 blue);
    // each points to `width` bytes indexed by column.
    const uint8_t* rows[3][3];
    int32_t width;
};

// First line (or column) of the window for output line (or column) i of a
// frame `extent` long. The window covers three consecutive lines, shifted
// inward at the borders: 0 -> 0, 1..extent-2 -> i-1, extent-1 -> extent-3.
[[nodiscard]] constexpr int32_t windowStart(int32_t i, int32_t extent) {
    if (i == 0) return 0;
    if (i == extent - 1) return extent - 3;
    return i - 1;
}

// Window line (or column) `start + k` kept inside 0..extent-1. For frames of
// three or more lines this is the identity; frames of one or two lines or
// columns have windows that would reach outside the frame, and there the
// window repeats the nearest line or column of the frame instead, so nothing
// outside the frame is ever fetched or read.
[[nodiscard]] constexpr int32_t windowIndex(int32_t start, int32_t k, int32_t extent) {
    const int32_t i = start + k;
    if (i < 0) return 0;
    if (i > extent - 1) return extent - 1;
    return i;
}

}  // namespace qor::filter
