// The median in SSE2: the selection on 16-bit keys, eight windows a
// register, and where the keys leave a window in doubt, the luminance
// doubles, two windows a register. median_avx2.cpp is its twin with
// registers twice as wide; scalar::medianLine is the definition, and
// median_keys.h says why the keys choose its pixel.
//
// Interior columns only (window centred on the column); borders and lines
// too narrow for a block go to scalar::medianLine. All working storage is a
// fixed-size array on the stack of the call.
#include <emmintrin.h>

#include "filter/line_filters.h"
#include "filter/median_keys.h"
#include "filter/pixels_sse2.h"
#include "filter/vector_line.h"

namespace qor::filter::sse2 {

namespace {

// Columns whose middles the doubles make at once.
constexpr int32_t kChunkColumns = 64;

// ---------------------------------------------------------------- doubles

// Luminance slots for two columns; colour holds each pixel's R | G << 8 |
// B << 16 as a 64-bit integer, kept in a double register only to move with
// its luminance.
struct Slots {
    __m128d luminance;
    __m128d colour;
};

// ifSet where mask is all ones, ifClear where it is zero.
QOR_HOT __m128d select(__m128d mask, __m128d ifClear, __m128d ifSet) {
    return _mm_or_pd(_mm_and_pd(mask, ifSet), _mm_andnot_pd(mask, ifClear));
}

QOR_HOT Slots select(__m128d mask, const Slots& ifClear, const Slots& ifSet) {
    return {select(mask, ifClear.luminance, ifSet.luminance), select(mask, ifClear.colour, ifSet.colour)};
}

// One step of the network: exchanges the two slots, luminance and colour
// together, when a's luminance is strictly greater than b's.
QOR_HOT void compareExchange(Slots& a, Slots& b) {
    const __m128d swap = _mm_cmpgt_pd(a.luminance, b.luminance);
    const Slots low = select(swap, a, b);
    b = select(swap, b, a);
    a = low;
}

// The luminance of two pixels, in the scalar order: red and green products,
// their sum, the blue product, the final sum.
QOR_HOT __m128d luminance(__m128i red, __m128i green, __m128i blue) {
    const __m128d r = _mm_mul_pd(_mm_cvtepi32_pd(red), _mm_set1_pd(0.3));
    const __m128d g = _mm_mul_pd(_mm_cvtepi32_pd(green), _mm_set1_pd(0.59));
    const __m128d b = _mm_mul_pd(_mm_cvtepi32_pd(blue), _mm_set1_pd(0.11));
    return _mm_add_pd(_mm_add_pd(r, g), b);
}

// The column middles of columns first-1 .. first+count-2.
struct MiddleRow {
    double luminance[kChunkColumns + 2];
    double colour[kChunkColumns + 2];
};

// Fills middles with the column middles of window columns from ..
// from+count-1, count >= 4; reads those columns of the three lines.
QOR_HOT void columnMiddles(const LineWindow& window, int32_t from, int32_t count, MiddleRow& middles) {
    forEachBlock(0, count, 4, [&](int32_t i) {
        Slots low[3], high[3];
        for (int p = 0; p < 3; ++p) {
            const __m128i r = widenFour(window.rows[p][0] + from + i);
            const __m128i g = widenFour(window.rows[p][1] + from + i);
            const __m128i b = widenFour(window.rows[p][2] + from + i);
            const __m128i colour =
                _mm_or_si128(r, _mm_or_si128(_mm_slli_epi32(g, 8), _mm_slli_epi32(b, 16)));
            low[p] = {luminance(r, g, b),
                      _mm_castsi128_pd(_mm_unpacklo_epi32(colour, _mm_setzero_si128()))};
            high[p] = {luminance(_mm_srli_si128(r, 8), _mm_srli_si128(g, 8), _mm_srli_si128(b, 8)),
                       _mm_castsi128_pd(_mm_unpackhi_epi32(colour, _mm_setzero_si128()))};
        }
        const Slots m0 = columnMiddle(low[0], low[1], low[2]);
        const Slots m1 = columnMiddle(high[0], high[1], high[2]);
        _mm_storeu_pd(middles.luminance + i, m0.luminance);
        _mm_storeu_pd(middles.colour + i, m0.colour);
        _mm_storeu_pd(middles.luminance + i + 2, m1.luminance);
        _mm_storeu_pd(middles.colour + i + 2, m1.colour);
    });
}

// The column middles i .. of the row, a register's worth.
QOR_HOT Slots middleAt(const MiddleRow& middles, int32_t i) {
    return {_mm_loadu_pd(middles.luminance + i), _mm_loadu_pd(middles.colour + i)};
}

// The two pixels chosen for the windows that start at middle i, stored at
// out.
QOR_HOT void chooseByDoubles(const MiddleRow& middles, int32_t i, uint8_t* out) {
    const Slots chosen = middleOfMiddles(middleAt(middles, i), middleAt(middles, i + 1), middleAt(middles, i + 2));
    // The low 32 bits of each lane are the pixel's R, G, B, 0.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi32(_mm_castpd_si128(chosen.colour), 0x08));
}

// ---------------------------------------------------------------- median keys

// The selection on 16-bit keys, eight columns a register (the argument is
// docs/exactness.md, section 6): the network runs on the keys alone, and each
// middle takes the colour g << 8 | r of a slot that holds its key.
//
// Column middles are made 16 columns a block into a row of the whole chunk
// (skeleton::medianByKeys). The row is a chunk of the tile wide, so the
// blocks moved back at its end repeat few columns.
constexpr int32_t kKeyChunkColumns = 1024;
constexpr int32_t kMiddleColumns = 16;
constexpr int32_t kKeyColumns = 8;
// The narrowest vector part: a block of middles spans two more columns.
constexpr int32_t kKeyMinColumns = kMiddleColumns - 2;

struct KeySlots {
    __m128i key;
    __m128i greenRed;
};

// ifSet in the lanes where mask is all ones, ifClear where it is zero.
QOR_HOT __m128i select(__m128i mask, __m128i ifClear, __m128i ifSet) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

// The key weights in registers. GCC turns a product by a constant into
// shifts and adds, three to five instructions in place of one multiply; the
// empty asm hides the values from it (and emits nothing).
struct KeyWeights {
    __m128i red, green, blue;
};

QOR_HOT KeyWeights keyWeights() {
    KeyWeights w{_mm_set1_epi16(simd::kRedKeyWeight), _mm_set1_epi16(simd::kGreenKeyWeight),
                 _mm_set1_epi16(simd::kBlueKeyWeight)};
    asm("" : "+x"(w.red), "+x"(w.green), "+x"(w.blue));
    return w;
}

// The middle of three slots: the median of their keys and the colour of the
// last slot that holds it; `differs` is all ones in a lane where two slots of
// that key hold different colours, so the colour is not known to be the one
// the doubles would choose.
struct Middle {
    __m128i key;
    __m128i greenRed;
    __m128i differs;
};

QOR_HOT Middle middleOfThree(const KeySlots& s0, const KeySlots& s1, const KeySlots& s2) {
    const __m128i low = _mm_min_epi16(s0.key, s1.key);
    const __m128i key = _mm_max_epi16(low, _mm_min_epi16(_mm_max_epi16(s0.key, s1.key), s2.key));
    const __m128i at0 = _mm_cmpeq_epi16(s0.key, key);
    const __m128i at1 = _mm_cmpeq_epi16(s1.key, key);
    const __m128i at2 = _mm_cmpeq_epi16(s2.key, key);
    const __m128i greenRed = select(at2, select(at1, s0.greenRed, s1.greenRed), s2.greenRed);
    // Slot 2 holds the chosen colour wherever it holds the key.
    const __m128i differs = _mm_or_si128(_mm_andnot_si128(_mm_cmpeq_epi16(s0.greenRed, greenRed), at0),
                                         _mm_andnot_si128(_mm_cmpeq_epi16(s1.greenRed, greenRed), at1));
    return {key, greenRed, differs};
}

// The slots of window line p for columns [column + 8 * Half, + 8).
template <int Half>
QOR_HOT KeySlots keySlots(const LineWindow& window, int p, int32_t column, const KeyWeights& w) {
    const auto load = [&](int c) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(window.rows[p][c] + column));
    };
    const __m128i red = load(0), green = load(1), blue = load(2), zero = _mm_setzero_si128();
    const __m128i greenRed = Half ? _mm_unpackhi_epi8(red, green) : _mm_unpacklo_epi8(red, green);
    const __m128i blueWords = Half ? _mm_unpackhi_epi8(blue, zero) : _mm_unpacklo_epi8(blue, zero);
    const __m128i redWords = _mm_and_si128(greenRed, _mm_set1_epi16(0xff));
    const __m128i greenWords = _mm_srli_epi16(greenRed, 8);
    const __m128i key = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(redWords, w.red), _mm_mullo_epi16(greenWords, w.green)),
                                      _mm_mullo_epi16(blueWords, w.blue));
    return {key, greenRed};
}

// The column middles by key, key -1 where the column's colour is not
// certain (so every selection that reads it sees a negative key and is
// redone with the doubles); column i of the row is window column from + i.
struct KeyRow {
    int16_t key[kKeyChunkColumns + 2];
    int16_t greenRed[kKeyChunkColumns + 2];
};

template <int Half>
QOR_HOT void storeColumnMiddles(const LineWindow& window, int32_t column, const KeyWeights& w, int16_t* key,
                                int16_t* greenRed) {
    const Middle m = middleOfThree(keySlots<Half>(window, 0, column, w), keySlots<Half>(window, 1, column, w),
                                   keySlots<Half>(window, 2, column, w));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(key + 8 * Half), _mm_or_si128(m.key, m.differs));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(greenRed + 8 * Half), m.greenRed);
}

// Column middles i .. i + kMiddleColumns - 1 of the row, those of window
// columns from + i ...
QOR_HOT void storeColumnMiddles(const LineWindow& window, int32_t from, int32_t i, const KeyWeights& w,
                                KeyRow& row) {
    storeColumnMiddles<0>(window, from + i, w, row.key + i, row.greenRed + i);
    storeColumnMiddles<1>(window, from + i, w, row.key + i, row.greenRed + i);
}

// The column middles i .. of the row, a register's worth.
QOR_HOT KeySlots loadAt(const KeyRow& row, int32_t i) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.key + i)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.greenRed + i))};
}

// Eight chosen pixels into 32 tile bytes R, G, B, 0: g << 8 | r is already
// the bytes R, G; blue comes back from the key.
QOR_HOT void storeChosen(__m128i key, __m128i greenRed, const KeyWeights& w, uint8_t* out) {
    const __m128i red = _mm_and_si128(greenRed, _mm_set1_epi16(0xff));
    const __m128i green = _mm_srli_epi16(greenRed, 8);
    const __m128i elevenBlue = _mm_sub_epi16(_mm_sub_epi16(key, _mm_mullo_epi16(red, w.red)), _mm_mullo_epi16(green, w.green));
    const __m128i blue =
        _mm_mulhi_epu16(elevenBlue, _mm_set1_epi16(static_cast<int16_t>(simd::kEleventhMultiplier)));
    auto* words = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(words + 0, _mm_unpacklo_epi16(greenRed, blue));
    _mm_storeu_si128(words + 1, _mm_unpackhi_epi16(greenRed, blue));
}

// The eight pixels chosen for the windows that start at middle i, stored at
// out and true; false, storing nothing, where the keys leave any of them in
// doubt.
QOR_HOT bool chooseByKeys(const KeyRow& middles, int32_t i, const KeyWeights& w, uint8_t* out) {
    const KeySlots m0 = loadAt(middles, i), m1 = loadAt(middles, i + 1), m2 = loadAt(middles, i + 2);
    const Middle chosen = middleOfThree(m0, m1, m2);
    const __m128i uncertain = _mm_min_epi16(_mm_min_epi16(m0.key, m1.key), m2.key);
    // The sign bits of the words are those of the odd bytes.
    if ((_mm_movemask_epi8(_mm_or_si128(chosen.differs, uncertain)) & 0xaaaa) != 0) return false;
    storeChosen(chosen.key, chosen.greenRed, w, out);
    return true;
}

// What skeleton::medianLine reads from SSE2.
struct MedianLanes {
    static constexpr int32_t kKeyChunkColumns = sse2::kKeyChunkColumns;
    static constexpr int32_t kKeyMinColumns = sse2::kKeyMinColumns;
    static constexpr int32_t kMiddleColumns = sse2::kMiddleColumns;
    static constexpr int32_t kKeyColumns = sse2::kKeyColumns;
    static constexpr int32_t kChosenColumns = 2;
    using KeyRow = sse2::KeyRow;
    using MiddleRow = sse2::MiddleRow;

    QOR_HOT static KeyWeights keyWeights() { return sse2::keyWeights(); }
    QOR_HOT static void storeColumnMiddles(const LineWindow& window, int32_t from, int32_t i, const KeyWeights& w,
                                           KeyRow& row) {
        sse2::storeColumnMiddles(window, from, i, w, row);
    }
    QOR_HOT static bool chooseByKeys(const KeyRow& middles, int32_t i, const KeyWeights& w, uint8_t* out) {
        return sse2::chooseByKeys(middles, i, w, out);
    }
    QOR_HOT static void columnMiddles(const LineWindow& window, int32_t from, int32_t count, MiddleRow& middles) {
        sse2::columnMiddles(window, from, count, middles);
    }
    QOR_HOT static void chooseByDoubles(const MiddleRow& middles, int32_t i, uint8_t* out) {
        sse2::chooseByDoubles(middles, i, out);
    }
};

}  // namespace

void medianLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    skeleton::medianLine<MedianLanes>(plan, window, x0, x1, out);
}

}  // namespace qor::filter::sse2
