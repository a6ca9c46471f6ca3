// The putPixel calls of one line, made from a tile of pixels computed before
// them: how filter/process.cpp cuts a line into tiles and hands each tile's
// pixels to the host. The benchmarks' floor (bench/interface_floor.cpp)
// makes its calls through these same functions, so it is never dearer than
// the module's own loop.
#pragma once

#include <cstdint>

#include "filter/dispatch.h"
#include "interface/host_records.h"

namespace qor::filter {

// Pixels computed ahead of their putPixel calls; fixed so the working storage
// is a small array on the stack.
constexpr int32_t kTilePixels = 1024;

// Pixels per tile: the line is cut into tiles of nearly equal width (the last
// shorter by less than the number of tiles) instead of full tiles and a short
// rest, so no tile is left too narrow for the vector paths. At most
// kTilePixels; 0 for widths of 0 or less.
[[nodiscard]] inline int32_t tileWidth(int32_t width) {
    if (width <= 0) return 0;
    const int64_t tiles = (int64_t(width) + kTilePixels - 1) / kTilePixels;
    return static_cast<int32_t>((int64_t(width) + tiles - 1) / tiles);
}

// putPixel for columns [x0, x1) of line y, pixel x at tile + kTileStride *
// (x - x0), in column order, four calls per loop step. In the 32-bit builds
// that measured faster than a loop of single calls on every machine tried;
// in the x86-64 build on Zen 5, the loop of single calls ran at 1.14 or 1.58
// ns a call, changing from one run to the next, where four a step kept to
// 0.97 ns (docs/performance.md).
inline void putTile(decltype(FrameAccess::putPixel) putPixel, int32_t y, int32_t x0, int32_t x1,
                    const uint8_t* tile) {
    int32_t x = x0;
    for (; x1 - x >= 4; x += 4, tile += 4 * kTileStride) {
        putPixel(x, y, tile);
        putPixel(x + 1, y, tile + kTileStride);
        putPixel(x + 2, y, tile + 2 * kTileStride);
        putPixel(x + 3, y, tile + 3 * kTileStride);
    }
    for (; x < x1; ++x, tile += kTileStride) putPixel(x, y, tile);
}

}  // namespace qor::filter
