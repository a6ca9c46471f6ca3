// How a tile's columns split between a vector path and the scalar code.
#pragma once

#include <cstdint>

namespace qor::filter::simd {

// Output columns [x0, x1) of a line `width` wide, split for a vector path:
// [x0, vectorBegin) and [vectorEnd, x1) go to the scalar code, and
// [vectorBegin, vectorEnd) holds only columns 1 .. width-2, whose window is
// centred on them, and is either empty or at least `minColumns` long.
struct TileSplit {
    int32_t vectorBegin;
    int32_t vectorEnd;
};
[[nodiscard]] TileSplit splitTile(int32_t width, int32_t x0, int32_t x1, int32_t minColumns);

}  // namespace qor::filter::simd
