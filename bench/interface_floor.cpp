// Mirrors the loop of filter/process.cpp without any filtering: if the
// module's loop were dearer than this one, its ratios would hide it, and if
// it were cheaper, the floor would not be one.
#include "bench/interface_floor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

namespace qor::bench {

namespace {

constexpr int32_t kTileStride = 4;
constexpr int32_t kTilePixels = 1024;

int32_t tileWidth(int32_t width) {
    if (width <= 0) return 0;
    const int64_t tiles = (int64_t(width) + kTilePixels - 1) / kTilePixels;
    return static_cast<int32_t>((int64_t(width) + tiles - 1) / tiles);
}

void putTile(decltype(FrameAccess::putPixel) putPixel, int32_t y, int32_t x0, int32_t x1, const uint8_t* tile) {
    int32_t x = x0;
#if defined(__i386__)
    for (; x1 - x >= 4; x += 4, tile += 4 * kTileStride) {
        putPixel(x, y, tile);
        putPixel(x + 1, y, tile + kTileStride);
        putPixel(x + 2, y, tile + 2 * kTileStride);
        putPixel(x + 3, y, tile + 3 * kTileStride);
    }
#endif
    for (; x < x1; ++x, tile += kTileStride) putPixel(x, y, tile);
}

}  // namespace

void interfaceCallsOnly(const FrameAccess& frame) {
    const auto fetchLine = frame.fetchLine;
    const auto putPixel = frame.putPixel;
    const int32_t width = frame.width, height = frame.height;
    const int32_t tilePixels = tileWidth(width);
    uint8_t tile[kTileStride * kTilePixels] = {};
    for (int32_t y = 0; y < height; ++y) {
        const int32_t first = y == 0 ? 0 : y == height - 1 ? height - 3 : y - 1;
        const uint8_t* lines[9];
        for (int k = 0; k < 9; ++k) lines[k] = fetchLine(kRedChannel + k % 3, first + k / 3);
        benchmark::DoNotOptimize(lines);
        for (int32_t x0 = 0, x1 = 0; x0 < width; x0 = x1) {
            x1 = x0 + std::min(tilePixels, width - x0);
            // The tile counts as computed: its bytes may have changed.
            benchmark::DoNotOptimize(tile);
            putTile(putPixel, y, x0, x1, tile);
        }
    }
}

}  // namespace qor::bench
