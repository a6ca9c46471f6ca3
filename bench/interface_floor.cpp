// The loop of filter/process.cpp without any filtering, through the same
// tile calls (filter/tile_calls.h): if the module's loop were dearer than
// this one, its ratios would hide it, and if it were cheaper, the floor would
// not be one.
//
// No benchmark library here: the floor module file links nothing but this,
// so the compiler is kept from dropping the line pointers and the tile by an
// empty asm statement, the same one the library's DoNotOptimize makes for an
// array.
#include "bench/interface_floor.h"

#include <algorithm>
#include <cstdint>

#include "filter/line_window.h"
#include "filter/tile_calls.h"

namespace qor::bench {

namespace {

// The compiler must assume `value` was read and changed here.
template <class T>
inline void treatAsChanged(T& value) {
    asm volatile("" : "+m"(value) : : "memory");
}

}  // namespace

void interfaceCallsOnly(const FrameAccess& frame) {
    const auto fetchLine = frame.fetchLine;
    const auto putPixel = frame.putPixel;
    const int32_t width = frame.width, height = frame.height;
    const int32_t tilePixels = filter::tileWidth(width);
    uint8_t tile[filter::kTileStride * filter::kTilePixels] = {};
    for (int32_t y = 0; y < height; ++y) {
        const int32_t first = filter::windowStart(y, height);
        const uint8_t* lines[9];
        for (int k = 0; k < 9; ++k) lines[k] = fetchLine(kRedChannel + k % 3, first + k / 3);
        treatAsChanged(lines);
        for (int32_t x0 = 0, x1 = 0; x0 < width; x0 = x1) {
            x1 = x0 + std::min(tilePixels, width - x0);
            // The tile counts as computed: its bytes may have changed.
            treatAsChanged(tile);
            filter::putTile(putPixel, y, x0, x1, tile);
        }
    }
}

}  // namespace qor::bench
