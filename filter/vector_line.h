// What every vector line filter shares, free of any instruction set: the
// block walks, the split between vector columns and their scalar twin, the
// unrolling of tap loops, the median network's two halves, and the skeleton
// of each public line filter. Each instruction-set file supplies its twins
// (the intrinsic bodies) and calls the skeleton.
//
// Included only by the instruction-set files. Everything here has internal
// linkage, so each file gets its own copy compiled with its own flags and no
// AVX2-encoded copy can be picked by the linker for the SSE2 file.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "filter/dispatch.h"
#include "filter/line_filters.h"
#include "filter/tile_calls.h"
#include "filter/tile_split.h"
#include "filter/whole_taps.h"

// The vector helpers are small and called in the innermost loops, where a
// call would pass whole registers through memory: they are always inlined.
#define QOR_HOT [[gnu::always_inline]] inline

namespace qor::filter {
namespace {

// Calls block(x) for x = begin, begin + n, ... so that [x, x + n) covers
// [begin, end); the last block starts at end - n, so its first columns may
// repeat the previous block's, which then computes the same values again.
// An empty range calls nothing; otherwise requires end - begin >= n > 0.
template <class Block>
QOR_HOT void forEachBlock(int32_t begin, int32_t end, int32_t n, Block&& block) {
    if (begin >= end) return;
    for (int32_t x = begin;; x += n) {
        if (x > end - n) x = end - n;
        block(x);
        if (x + n >= end) break;
    }
}

// Calls chunk(first, columns) over [begin, end) in chunks of `columns` =
// min(maxColumns, end - begin), the last moved back like forEachBlock's.
template <class Chunk>
QOR_HOT void forEachChunk(int32_t begin, int32_t end, int32_t maxColumns, Chunk&& chunk) {
    const int32_t columns = end - begin < maxColumns ? end - begin : maxColumns;
    forEachBlock(begin, end, columns, [&](int32_t first) { chunk(first, columns); });
}

// Output columns [x0, x1) of one line into `out`: vectors(begin, end) for the
// columns simd::splitTile gives the vectors (none, or at least minColumns),
// the scalar twin ScalarLine for the rest. Column 0 has the same window as
// column 1, and column width-1 the same as width-2, so where the vectors
// computed the inner one the border pixel is a copy of it.
template <LineFilter ScalarLine, class Vectors>
inline void filterWithVectors(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1,
                              int32_t minColumns, uint8_t* out, Vectors&& vectors) {
    const simd::TileSplit split = simd::splitTile(window.width, x0, x1, minColumns);
    const bool any = split.vectorBegin < split.vectorEnd;
    const bool copyFirst = any && x0 == 0 && split.vectorBegin == 1;
    const bool copyLast = any && x1 == window.width && split.vectorEnd == window.width - 1;
    if (!copyFirst) ScalarLine(plan, window, x0, split.vectorBegin, out);
    vectors(split.vectorBegin, split.vectorEnd);
    if (!copyLast) ScalarLine(plan, window, split.vectorEnd, x1, out + kTileStride * (split.vectorEnd - x0));
    if (copyFirst) std::memcpy(out, out + kTileStride, kTileStride);
    if (copyLast) {
        uint8_t* last = out + kTileStride * (window.width - 1 - x0);
        std::memcpy(last, last - kTileStride, kTileStride);
    }
}

// Output columns [x0, x1) of one line by a wide instruction set's filter,
// wide(), where the tile's vector part holds at least minColumns, and by a
// narrower set's line filter otherwise, so that a line too narrow for one
// wide block takes the narrower vectors rather than the scalar code. Both
// give the same bytes, so which one a tile takes is a matter of speed.
template <class Wide>
QOR_HOT void wideOrNarrower(LineFilter narrower, int32_t minColumns, const LinePlan& plan, const LineWindow& window,
                            int32_t x0, int32_t x1, uint8_t* out, Wide&& wide) {
    const simd::TileSplit split = simd::splitTile(window.width, x0, x1, minColumns);
    if (split.vectorBegin >= split.vectorEnd) return narrower(plan, window, x0, x1, out);
    wide();
}

// Calls body(std::integral_constant<int, n>()) for n = count (0..9; larger
// counts are taken as 9), so a loop over a kernel's taps can be unrolled.
template <class Body>
QOR_HOT decltype(auto) withTapCount(int32_t count, Body&& body) {
    switch (count) {
        case 0: return body(std::integral_constant<int, 0>());
        case 1: return body(std::integral_constant<int, 1>());
        case 2: return body(std::integral_constant<int, 2>());
        case 3: return body(std::integral_constant<int, 3>());
        case 4: return body(std::integral_constant<int, 4>());
        case 5: return body(std::integral_constant<int, 5>());
        case 6: return body(std::integral_constant<int, 6>());
        case 7: return body(std::integral_constant<int, 7>());
        case 8: return body(std::integral_constant<int, 8>());
        default: return body(std::integral_constant<int, 9>());
    }
}

// Calls body(std::integral_constant<int, i>()) for i = 0 .. N-1, written out:
// an unroll pragma is only a hint, and a rolled loop over a block's sums
// keeps them in memory instead of registers.
template <int N, class Body>
QOR_HOT void unrolled(Body&& body) {
    [&]<int... I>(std::integer_sequence<int, I...>) __attribute__((always_inline)) {
        (body(std::integral_constant<int, I>()), ...);
    }(std::make_integer_sequence<int, N>());
}

// Where tap t of a kernel with Taps taps reads in a chunk of converted rows
// `rowStride` values apart, three rows (one per channel) to a window line:
// with all nine taps, tap t is window line t / 3, column t % 3, a constant
// once the tap loop is unrolled, so every load addresses from one register;
// otherwise offsets[t].
template <int Taps>
QOR_HOT int32_t tapOffset(int t, int32_t rowStride, const int32_t (&offsets)[9]) {
    if constexpr (Taps == 9) return rowStride * 3 * (t / 3) + t % 3;
    return offsets[t];
}

// The walk of channelsThenPixels (below) a chunk at a time: chunk(c, first,
// columns, plane) stores channel c's bytes of output columns [first, first +
// columns) into `plane`, columns >= Columns; then the chunk's pixels, a
// block at a time, by pixels(red, green, blue, x).
template <int32_t Columns, class Chunk, class Pixels>
QOR_HOT void channelChunksThenPixels(int32_t begin, int32_t end, Chunk&& chunk, Pixels&& pixels) {
    // A whole tile, so a tile's columns are cut into blocks once.
    alignas(32) uint8_t planes[3][kTilePixels];
    forEachChunk(begin, end, kTilePixels, [&](int32_t first, int32_t columns) {
        for (int c = 0; c < 3; ++c) chunk(c, first, columns, planes[c]);
        forEachBlock(0, columns, Columns, [&](int32_t i) __attribute__((always_inline)) {
            pixels(planes[0] + i, planes[1] + i, planes[2] + i, first + i);
        });
    });
}

// The integer lanes' walk over output columns [begin, end) for a kernel of
// several taps: one channel at a time across a chunk of up to a tile's
// columns, Columns a block, each block's bytes stored into that channel's
// plane by channel(c, x, plane + i); then the chunk's pixels, a block at a
// time, by pixels(red, green, blue, x) from the three planes at the block's
// column. A block of all three channels holds more values than a 32-bit
// build's eight vector registers, and its nine line pointers more than its
// general ones: the compiler spills loaded taps and reloads the pointers.
// One channel's loop keeps its values and its three line pointers in
// registers. The x86-64 build measured faster this way too. Requires
// end - begin >= Columns.
template <int32_t Columns, class Channel, class Pixels>
QOR_HOT void channelsThenPixels(int32_t begin, int32_t end, Channel&& channel, Pixels&& pixels) {
    channelChunksThenPixels<Columns>(
        begin, end,
        [&](int c, int32_t first, int32_t columns, uint8_t* plane) __attribute__((always_inline)) {
            forEachBlock(0, columns, Columns,
                         [&](int32_t i) __attribute__((always_inline)) { channel(c, first + i, plane + i); });
        },
        pixels);
}

// The median network on luminance slots of any width. `Slots` is each
// file's own record of luminance and colour lanes; compareExchange(a, b),
// found beside it, exchanges the two where a's luminance is strictly greater.

// Slot 1 of a window column after its steps (0,2), (1,2), (0,1): the same for
// every window the column belongs to, so it is computed once per column.
template <class Slots>
QOR_HOT Slots columnMiddle(Slots s0, Slots s1, Slots s2) {
    compareExchange(s0, s2);
    compareExchange(s1, s2);
    compareExchange(s0, s1);
    return s1;
}

// Slot 4 after steps (1,4), (4,7), (1,4) on the middles of window columns 0,
// 1 and 2: the pixel the median selection picks.
template <class Slots>
QOR_HOT Slots middleOfMiddles(Slots m1, Slots m4, Slots m7) {
    compareExchange(m1, m4);
    compareExchange(m4, m7);
    compareExchange(m1, m4);
    return m4;
}

// The vector line filters of line_filters.h, each a template over `Isa`: a
// struct in every instruction-set file (WholeLanes, DoubleLanes, FloatLanes,
// MedianLanes, named alike in each) that gives the skeleton that
// instruction set's widths and hands its steps to the file's intrinsic
// twins.
namespace skeleton {

// The integer lanes. Isa::kWholeColumns is the block width (and the
// narrowest vector part), Isa::kWholeMinTaps the least tap count the blocks
// read (whole_taps.h); Isa::wholeColumns<Taps, Divisor>(kernel, window,
// begin, end, x0, out) computes output columns [begin, end), with the tap
// count and the divisor as constants so the tap loop unrolls. An Isa may
// also have blurColumns(kernel, window, begin, end, x0, out), which computes
// them and returns true for the kernels of the blur form it takes.
template <class Isa>
QOR_HOT void convolveWholeLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1,
                               uint8_t* out) {
    const simd::WholeKernel& kernel = plan.whole;
    filterWithVectors<scalar::convolveLine>(plan, window, x0, x1, Isa::kWholeColumns, out,
                                            [&](int32_t begin, int32_t end) {
        if constexpr (requires { Isa::blurColumns(kernel, window, begin, end, x0, out); }) {
            if (Isa::blurColumns(kernel, window, begin, end, x0, out)) return;
        }
        withWholeTaps<Isa::kWholeMinTaps>(kernel, [&]<int Divisor, class Taps>() {
            Isa::template wholeColumns<Taps, Divisor>(kernel, window, begin, end, x0, out);
        });
    });
}

// The double lanes' column walk for a kernel of Taps taps, with the product
// by the reciprocal where the plan allows it (docs/exactness.md, section 3).
template <class Isa, int Taps>
void convolveDoubleColumns(const simd::DoubleKernel& kernel, const LineWindow& window, int32_t begin,
                           int32_t end, int32_t x0, uint8_t* out) {
    if (kernel.useReciprocal) return Isa::template doubleColumns<Taps, true>(kernel, window, begin, end, x0, out);
    Isa::template doubleColumns<Taps, false>(kernel, window, begin, end, x0, out);
}

// The double lanes. Isa::kDoubleMinColumns is the narrowest vector part;
// Isa::doubleColumns<Taps, Reciprocal>(kernel, window, begin, end, x0, out)
// computes output columns [begin, end).
template <class Isa>
QOR_HOT void convolveDoubleLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1,
                                uint8_t* out) {
    const simd::DoubleKernel& kernel = plan.doubles;
    filterWithVectors<scalar::convolveLine>(plan, window, x0, x1, Isa::kDoubleMinColumns, out,
                                            [&](int32_t begin, int32_t end) {
        withTapCount(kernel.tapCount, [&](auto taps) {
            convolveDoubleColumns<Isa, decltype(taps)::value>(kernel, window, begin, end, x0, out);
        });
    });
}

// The median by the luminance doubles, for the windows the keys leave in
// doubt: output columns [first, first + count), count >= Isa::kChosenColumns;
// reads columns first-1 .. first+count. Isa::columnMiddles(window, from,
// count, middles) fills the column middles of columns from .. from+count-1
// into an Isa::MiddleRow; Isa::chooseByDoubles(middles, i, out) stores the
// pixels chosen for the kChosenColumns windows starting at middle i.
// Never inlined: it is the rare path of medianByKeys's selection loop, and
// inlined there its registers and stack slots shaped the hot loop's, which in
// a 32-bit build then kept its pointers and constants on the stack.
template <class Isa>
[[gnu::noinline]] void medianByDoubles(const LineWindow& window, int32_t first, int32_t count, int32_t x0,
                                       uint8_t* out) {
    typename Isa::MiddleRow middles;
    Isa::columnMiddles(window, first - 1, count + 2, middles);
    forEachBlock(0, count, Isa::kChosenColumns,
                 [&](int32_t i) { Isa::chooseByDoubles(middles, i, out + kTileStride * (first + i - x0)); });
}

// The median by 16-bit keys (median_keys.h): output columns [first, first +
// columns), columns >= Isa::kKeyMinColumns; reads window columns first-1 ..
// first+columns. Column middles are made Isa::kMiddleColumns a block into an
// Isa::KeyRow of the whole chunk, then read back at offsets 0, 1 and 2 by
// the selection, Isa::kKeyColumns windows a block; a block whose keys leave
// any window in doubt is redone whole with the doubles.
//   Isa::keyWeights()                              what the two steps below
//                                                  keep in registers
//   Isa::storeColumnMiddles(window, from, i, w, row) middles i .. of the row
//   Isa::chooseByKeys(row, i, w, out)              stores the block's pixels
//                                                  and returns true, or
//                                                  stores nothing and
//                                                  returns false
template <class Isa>
QOR_HOT void medianByKeys(const LineWindow& window, int32_t first, int32_t columns, int32_t x0, uint8_t* out) {
    const auto weights = Isa::keyWeights();
    typename Isa::KeyRow middles;
    const int32_t from = first - 1;
    forEachBlock(0, columns + 2, Isa::kMiddleColumns,
                 [&](int32_t i) { Isa::storeColumnMiddles(window, from, i, weights, middles); });
    forEachBlock(0, columns, Isa::kKeyColumns, [&](int32_t i) {
        if (!Isa::chooseByKeys(middles, i, weights, out + kTileStride * (first + i - x0)))
            medianByDoubles<Isa>(window, first + i, Isa::kKeyColumns, x0, out);
    });
}

// The median. Isa::kKeyMinColumns is the narrowest vector part and
// Isa::kKeyChunkColumns the widest KeyRow.
template <class Isa>
QOR_HOT void medianLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    filterWithVectors<scalar::medianLine>(plan, window, x0, x1, Isa::kKeyMinColumns, out,
                                          [&](int32_t begin, int32_t end) {
        forEachChunk(begin, end, Isa::kKeyChunkColumns,
                     [&](int32_t first, int32_t columns) { medianByKeys<Isa>(window, first, columns, x0, out); });
    });
}

}  // namespace skeleton

}  // namespace
}  // namespace qor::filter
