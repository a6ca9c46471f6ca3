// What the SSE2 and AVX2 line filters share: byte loads, tile stores (small
// SSE2 sequences both files use as they stand) and the block walk.
//
// Included only by the instruction-set files. Everything here has internal
// linkage, so each file gets its own copy compiled with its own flags and no
// AVX2-encoded copy can be picked by the linker for the SSE2 file.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "filter/line_filter.h"
#include "filter/simd_plan.h"

// The vector helpers are small and called in the innermost loops, where a
// call would pass whole registers through memory: they are always inlined.
#define QOR_HOT [[gnu::always_inline]] inline

namespace qor::filter {
namespace {

// Four bytes from p into the low 32 bits; no alignment assumed.
QOR_HOT __m128i loadFour(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return _mm_cvtsi32_si128(v);
}

// Four pixels from their red, green and blue values as 32-bit integers
// (anything: negatives and the 0x80000000 that a NaN truncates to saturate
// to 0, values above 255 to 255) into 16 tile bytes R, G, B, 0 per pixel.
QOR_HOT void storeFourPixels(__m128i red, __m128i green, __m128i blue, uint8_t* out) {
    // r0..r3 g0..g3 b0..b3 0 0 0 0
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(red, green),
                                           _mm_packs_epi32(blue, _mm_setzero_si128()));
    // r0 b0 r1 b1 r2 b2 r3 b3 g0 0 g1 0 g2 0 g3 0
    const __m128i rb = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(rb, _mm_srli_si128(rb, 8)));
}

// Sixteen pixels from three vectors of 16 channel bytes into 64 tile bytes.
QOR_HOT void storeSixteenPixels(__m128i red, __m128i green, __m128i blue, uint8_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i rgLow = _mm_unpacklo_epi8(red, green);
    const __m128i rgHigh = _mm_unpackhi_epi8(red, green);
    const __m128i bLow = _mm_unpacklo_epi8(blue, zero);
    const __m128i bHigh = _mm_unpackhi_epi8(blue, zero);
    auto* words = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(words + 0, _mm_unpacklo_epi16(rgLow, bLow));
    _mm_storeu_si128(words + 1, _mm_unpackhi_epi16(rgLow, bLow));
    _mm_storeu_si128(words + 2, _mm_unpacklo_epi16(rgHigh, bHigh));
    _mm_storeu_si128(words + 3, _mm_unpackhi_epi16(rgHigh, bHigh));
}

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

// Output columns [x0, x1) of one line into `out`: vectors(begin, end) for the
// columns simd::splitTile gives the vectors (none, or at least minColumns),
// scalar::filterLine for the rest. Column 0 has the same window as column 1,
// and column width-1 the same as width-2, so where the vectors computed the
// inner one the border pixel is a copy of it.
template <class Vectors>
inline void filterWithVectors(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1,
                              int32_t minColumns, uint8_t* out, Vectors&& vectors) {
    const simd::TileSplit split = simd::splitTile(window.width, x0, x1, minColumns);
    const bool any = split.vectorBegin < split.vectorEnd;
    const bool copyFirst = any && x0 == 0 && split.vectorBegin == 1;
    const bool copyLast = any && x1 == window.width && split.vectorEnd == window.width - 1;
    if (!copyFirst) scalar::filterLine(plan, window, x0, split.vectorBegin, out);
    vectors(split.vectorBegin, split.vectorEnd);
    if (!copyLast)
        scalar::filterLine(plan, window, split.vectorEnd, x1, out + kTileStride * (split.vectorEnd - x0));
    if (copyFirst) std::memcpy(out, out + kTileStride, kTileStride);
    if (copyLast) {
        uint8_t* last = out + kTileStride * (window.width - 1 - x0);
        std::memcpy(last, last - kTileStride, kTileStride);
    }
}

// Calls body(std::integral_constant<int, n>()) for n = count (0..9; larger
// counts are taken as 9), so a loop over a kernel's taps can be unrolled.
template <class Body>
QOR_HOT void withTapCount(int32_t count, Body&& body) {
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

// Where tap t of a double kernel with Taps taps reads in a chunk of
// converted rows `rowStride` doubles apart, three rows (one per channel) to a
// window line: with all nine taps, tap t is window line t / 3, column t % 3,
// a constant once the tap loop is unrolled, so every load addresses from one
// register; otherwise offsets[t].
template <int Taps>
QOR_HOT int32_t tapOffset(int t, int32_t rowStride, const int32_t (&offsets)[9]) {
    if constexpr (Taps == 9) return rowStride * 3 * (t / 3) + t % 3;
    return offsets[t];
}

// Calls chunk(first, columns) over [begin, end) in chunks of `columns` =
// min(maxColumns, end - begin), the last moved back like forEachBlock's.
template <class Chunk>
QOR_HOT void forEachChunk(int32_t begin, int32_t end, int32_t maxColumns, Chunk&& chunk) {
    const int32_t columns = end - begin < maxColumns ? end - begin : maxColumns;
    forEachBlock(begin, end, columns, [&](int32_t first) { chunk(first, columns); });
}

}  // namespace
}  // namespace qor::filter
