// The split of a tile's columns between a vector path and the scalar code.
#include "filter/tile_split.h"

namespace qor::filter::simd {

TileSplit splitTile(int32_t width, int32_t x0, int32_t x1, int32_t minColumns) {
    const int32_t begin = x0 > 1 ? x0 : 1;
    const int32_t end = x1 < width - 1 ? x1 : width - 1;
    if (end - begin < minColumns) return {x1, x1};
    return {begin, end};
}

}  // namespace qor::filter::simd
