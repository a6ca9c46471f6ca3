// The median's luminance doubles in AVX2, four windows a register: the
// windows whose keys leave the chosen pixel in doubt are redone with them,
// every product and sum rounded on its own, as in the scalar path. Used by
// the AVX2 and the AVX-512 median files, which differ only in their keys.
//
// Included only by those files; internal linkage, as in vector_line.h, so
// each file gets its own copy compiled with its own flags (never -mfma).
#pragma once

#include <immintrin.h>

#include "filter/line_window.h"
#include "filter/pixels_sse2.h"
#include "filter/vector_line.h"

namespace qor::filter::avx2 {
namespace {

// Columns whose middles the doubles make at once.
constexpr int32_t kChunkColumns = 64;

// Four bytes from p as four 32-bit integers: the twin of pixels_sse2.h's.
QOR_HOT __m128i widenFour(const uint8_t* p) { return _mm_cvtepu8_epi32(loadFour(p)); }

struct Slots {
    __m256d luminance;
    __m256d colour;
};

QOR_HOT Slots select(__m256d mask, const Slots& ifClear, const Slots& ifSet) {
    return {_mm256_blendv_pd(ifClear.luminance, ifSet.luminance, mask),
            _mm256_blendv_pd(ifClear.colour, ifSet.colour, mask)};
}

// One step of the network: exchanges the two slots, luminance and colour
// together, when a's luminance is strictly greater than b's.
QOR_HOT void compareExchange(Slots& a, Slots& b) {
    const __m256d swap = _mm256_cmp_pd(a.luminance, b.luminance, _CMP_GT_OQ);
    const Slots low = select(swap, a, b);
    b = select(swap, b, a);
    a = low;
}

QOR_HOT __m256d luminance(__m128i red, __m128i green, __m128i blue) {
    const __m256d r = _mm256_mul_pd(_mm256_cvtepi32_pd(red), _mm256_set1_pd(0.3));
    const __m256d g = _mm256_mul_pd(_mm256_cvtepi32_pd(green), _mm256_set1_pd(0.59));
    const __m256d b = _mm256_mul_pd(_mm256_cvtepi32_pd(blue), _mm256_set1_pd(0.11));
    return _mm256_add_pd(_mm256_add_pd(r, g), b);
}

struct MiddleRow {
    double luminance[kChunkColumns + 2];
    double colour[kChunkColumns + 2];
};

// Fills middles with the column middles of window columns from ..
// from+count-1, count >= 4; reads those columns of the three lines.
QOR_HOT void columnMiddles(const LineWindow& window, int32_t from, int32_t count, MiddleRow& middles) {
    forEachBlock(0, count, 4, [&](int32_t i) {
        Slots slot[3];
        for (int p = 0; p < 3; ++p) {
            const __m128i r = widenFour(window.rows[p][0] + from + i);
            const __m128i g = widenFour(window.rows[p][1] + from + i);
            const __m128i b = widenFour(window.rows[p][2] + from + i);
            const __m128i colour =
                _mm_or_si128(r, _mm_or_si128(_mm_slli_epi32(g, 8), _mm_slli_epi32(b, 16)));
            slot[p] = {luminance(r, g, b), _mm256_castsi256_pd(_mm256_cvtepu32_epi64(colour))};
        }
        const Slots middle = columnMiddle(slot[0], slot[1], slot[2]);
        _mm256_storeu_pd(middles.luminance + i, middle.luminance);
        _mm256_storeu_pd(middles.colour + i, middle.colour);
    });
}

// The column middles i .. of the row, a register's worth.
QOR_HOT Slots middleAt(const MiddleRow& middles, int32_t i) {
    return {_mm256_loadu_pd(middles.luminance + i), _mm256_loadu_pd(middles.colour + i)};
}

// The four pixels chosen for the windows that start at middle i, stored at
// out.
QOR_HOT void chooseByDoubles(const MiddleRow& middles, int32_t i, uint8_t* out) {
    // The low 32 bits of each 64-bit lane are the pixel's R, G, B, 0.
    const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    const Slots chosen = middleOfMiddles(middleAt(middles, i), middleAt(middles, i + 1), middleAt(middles, i + 2));
    const __m256i colours = _mm256_permutevar8x32_epi32(_mm256_castpd_si256(chosen.colour), lowHalves);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(colours));
}

// What skeleton::medianByDoubles reads: the AVX2 and AVX-512 medians'
// MedianLanes take it as their base.
struct DoubleMedianLanes {
    static constexpr int32_t kChosenColumns = 4;
    using MiddleRow = avx2::MiddleRow;

    QOR_HOT static void columnMiddles(const LineWindow& window, int32_t from, int32_t count, MiddleRow& middles) {
        avx2::columnMiddles(window, from, count, middles);
    }
    QOR_HOT static void chooseByDoubles(const MiddleRow& middles, int32_t i, uint8_t* out) {
        avx2::chooseByDoubles(middles, i, out);
    }
};

}  // namespace
}  // namespace qor::filter::avx2
