// The SSE2 line filters: two doubles or eight 16-bit words per register.
// Every x86-64 CPU and every CPU the 32-bit builds target has SSE2, so this
// is the vector path that is always there; line_filter_avx2.cpp mirrors it
// function by function with registers twice as wide.
//
// Interior columns only (window centred on the column); borders and lines
// too narrow for a block go to scalar::filterLine. All working storage is a
// fixed-size array on the stack of the call.
#include <emmintrin.h>

#include "filter/line_filter.h"
#include "filter/simd_plan.h"
#include "filter/simd_tile.h"
#include "filter/whole_taps.h"

namespace qor::filter::sse2 {

namespace {

// Output columns whose window lines are converted to doubles at once.
constexpr int32_t kChunkColumns = 64;
// The narrowest vector part the double and median paths take.
constexpr int32_t kMinColumns = 4;
// Columns per block of the integer path.
constexpr int32_t kWholeColumns = 16;

// ---------------------------------------------------------------- whole kernels

// The 16-bit sums divided by Divisor (1, 2, 4 or 5), see simd_plan.h;
// negative results stay negative and the byte pack turns them into 0.
template <int Divisor>
QOR_HOT __m128i divideWhole(__m128i sum) {
    if constexpr (Divisor == 2) return _mm_srai_epi16(sum, 1);
    if constexpr (Divisor == 4) return _mm_srai_epi16(sum, 2);
    if constexpr (Divisor == 5)
        return _mm_mulhi_epu16(_mm_max_epi16(sum, _mm_setzero_si128()),
                               _mm_set1_epi16(static_cast<int16_t>(simd::kFifthMultiplier)));
    return sum;
}

// Adds taps K .. kTaps-1 of channel c for output columns [x, x + 16) into
// the 16-bit sums of the low and high eight columns; a recursion so that
// every tap index is a constant (whole_taps.h).
template <int K, class Taps>
QOR_HOT void addTaps(const Taps& taps, int c, const __m128i (&weight)[9], int32_t x, __m128i& low,
                     __m128i& high) {
    if constexpr (K < Taps::kTaps) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps.template at<K>(c) + x));
        low = _mm_add_epi16(low, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), weight[K]));
        high = _mm_add_epi16(high, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), weight[K]));
        addTaps<K + 1>(taps, c, weight, x, low, high);
    }
}

// One channel of output columns [x, x + 16) as bytes; reads columns x-1 ..
// x+16.
template <int Divisor, class Taps>
QOR_HOT __m128i wholeChannel(const Taps& taps, int c, const __m128i (&weight)[9], int32_t x) {
    __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128();
    addTaps<0>(taps, c, weight, x, low, high);
    return _mm_packus_epi16(divideWhole<Divisor>(low), divideWhole<Divisor>(high));
}

// Output columns [begin, end) of a whole kernel, in blocks of 16, with the
// taps read as Taps says; the tap count and the divisor are constants, so
// the tap loop unrolls.
template <class Taps, int Divisor>
void convolveWholeColumns(const simd::WholeKernel& kernel, const LineWindow& window, int32_t begin,
                          int32_t end, int32_t x0, uint8_t* out) {
    const Taps taps(kernel, window);
    __m128i weight[9];
    for (int32_t t = 0; t < 9; ++t)
        weight[t] = _mm_set1_epi16(t < kernel.tapCount ? kernel.taps[t].weight : 0);
    forEachBlock(begin, end, kWholeColumns, [&](int32_t x) {
        storeSixteenPixels(wholeChannel<Divisor>(taps, 0, weight, x), wholeChannel<Divisor>(taps, 1, weight, x),
                           wholeChannel<Divisor>(taps, 2, weight, x), out + kTileStride * (x - x0));
    });
}

// ---------------------------------------------------------------- doubles

// Columns first-1 .. first+count-2 of the nine channel lines as doubles:
// value[3P + c][i] is window line P, channel c, column first - 1 + i.
// Conversion runs kConvertAhead values ahead of the blocks that read them, a
// step per block, so its stores overlap the arithmetic of the blocks and
// have left the store queue by the time a block loads them.
constexpr int32_t kConvertStep = 4;
constexpr int32_t kConvertAhead = 3 * kConvertStep;

struct alignas(16) DoubleRows {
    double value[9][kChunkColumns + 2];
};

// Four bytes from p as four 32-bit integers.
QOR_HOT __m128i widenFour(const uint8_t* p) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(loadFour(p), zero), zero);
}

// Converts values i .. i + kConvertStep - 1 (columns from + i ...) of the
// rows of the window lines whose bit is set in `lines`; the others are left
// as they are (no tap reads them).
QOR_HOT void convertRows(const LineWindow& window, int32_t from, int32_t i, uint32_t lines, DoubleRows& rows) {
#pragma GCC unroll 9
    for (int k = 0; k < 9; ++k) {
        if (!(lines >> (k / 3) & 1)) continue;
        const __m128i v = widenFour(window.rows[k / 3][k % 3] + from + i);
        _mm_storeu_pd(rows.value[k] + i, _mm_cvtepi32_pd(v));
        _mm_storeu_pd(rows.value[k] + i + 2, _mm_cvtepi32_pd(_mm_srli_si128(v, 8)));
    }
}

// The bytes of channel c (as 32-bit integers, for storeFourPixels) of four
// output columns whose windows start at row index i, two columns a register:
// the scalar sequence lane by lane over the taps that matter (the first
// product, then the others added in window order; simd_plan.h says why the
// zero weights may go), the quotient, then the upper clamp. minpd returns its
// second operand unless the first is less: v > 255 gives 255, and a NaN v
// stays NaN; the truncation and the saturating pack that follow give 0 for
// NaN and for everything below 0.
//
// With Reciprocal the quotient is the product by 1 / divisor, read through
// kFractionMagic where no lane's fraction word is zero; otherwise the block
// is divided after all (the proof is at simd::planDoubleKernel).
constexpr int32_t kRowStride = kChunkColumns + 2;

template <int Taps, bool Reciprocal>
QOR_HOT void blockBytes(const DoubleRows& rows, int32_t i, const simd::DoubleKernel& kernel,
                        const int32_t (&tapOffsets)[9], __m128i (&bytes)[3]) {
    const double* base = &rows.value[0][0] + i;
    __m128d sum[6];  // 2 * channel + half
#pragma GCC unroll 6
    for (int r = 0; r < 6; ++r) sum[r] = _mm_setzero_pd();
#pragma GCC unroll 9
    for (int t = 0; t < Taps; ++t) {
        const __m128d weight = _mm_set1_pd(kernel.taps[t].weight);
        const int32_t offset = tapOffset<Taps>(t, kRowStride, tapOffsets);
#pragma GCC unroll 6
        for (int r = 0; r < 6; ++r) {
            const __m128d product =
                _mm_mul_pd(_mm_loadu_pd(base + offset + kRowStride * (r / 2) + 2 * (r % 2)), weight);
            sum[r] = t == 0 ? product : _mm_add_pd(sum[r], product);
            // Keeps the compiler from ordering the independent sums one
            // whole chain after another (it does so where registers are
            // few), which would leave the processor waiting on one addition
            // at a time.
            asm volatile("" : "+x"(sum[r]));
        }
    }
    if constexpr (Reciprocal) {
        const __m128d reciprocal = _mm_set1_pd(kernel.reciprocal);
        const __m128d high = _mm_set1_pd(simd::kQuotientHigh);
        const __m128d low = _mm_set1_pd(simd::kQuotientLow);
        const __m128d magic = _mm_set1_pd(simd::kFractionMagic);
        const __m128i zero = _mm_setzero_si128();
        __m128i u[6];
        __m128i zeroWords = zero;
#pragma GCC unroll 6
        for (int r = 0; r < 6; ++r) {
            const __m128d q = _mm_mul_pd(sum[r], reciprocal);
            u[r] = _mm_castpd_si128(_mm_add_pd(_mm_max_pd(_mm_min_pd(high, q), low), magic));
            zeroWords = _mm_or_si128(zeroWords, _mm_cmpeq_epi16(u[r], zero));
        }
        if (_mm_movemask_epi8(zeroWords) == 0) {
            // The low 32 bits of each lane hold n in bits 16..23, for the four
            // columns of channel c in order.
#pragma GCC unroll 3
            for (int c = 0; c < 3; ++c) {
                const __m128i lows = _mm_castps_si128(_mm_shuffle_ps(
                    _mm_castsi128_ps(u[2 * c]), _mm_castsi128_ps(u[2 * c + 1]), _MM_SHUFFLE(2, 0, 2, 0)));
                bytes[c] = _mm_srli_epi32(_mm_slli_epi32(lows, 8), 24);
            }
            return;
        }
    }
    const __m128d top = _mm_set1_pd(255.0);
    const __m128d divisor = _mm_set1_pd(kernel.divisor);
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c)
        bytes[c] = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_min_pd(top, _mm_div_pd(sum[2 * c], divisor))),
                                      _mm_cvttpd_epi32(_mm_min_pd(top, _mm_div_pd(sum[2 * c + 1], divisor))));
}

// Output columns [begin, end) of a kernel with Taps taps, at least
// kMinColumns of them, in chunks converted to doubles once.
template <int Taps, bool Reciprocal>
void convolveDoubleColumns(const simd::DoubleKernel& kernel, const LineWindow& window, int32_t begin,
                           int32_t end, int32_t x0, uint8_t* out) {
    int32_t offsets[9] = {};
    for (int t = 0; t < Taps; ++t) offsets[t] = kRowStride * 3 * kernel.taps[t].line + kernel.taps[t].column;
    DoubleRows rows;
    forEachChunk(begin, end, kChunkColumns, [&](int32_t first, int32_t columns) {
        const int32_t from = first - 1, count = columns + 2;
        int32_t converted = 0;
        // The last step is moved back to end at count: nothing past the
        // chunk's columns is read.
        const auto convertStep = [&] {
            if (converted >= count) return;
            convertRows(window, from, converted < count - kConvertStep ? converted : count - kConvertStep,
                        kernel.lines, rows);
            converted += kConvertStep;
        };
        while (converted < kConvertAhead && converted < count) convertStep();
        // Block i reads values i .. i + 5, converted at least two blocks before.
        forEachBlock(0, columns, 4, [&](int32_t i) {
            convertStep();
            __m128i bytes[3];
            blockBytes<Taps, Reciprocal>(rows, i, kernel, offsets, bytes);
            storeFourPixels(bytes[0], bytes[1], bytes[2], out + kTileStride * (first + i - x0));
        });
    });
}

template <int Taps>
void convolveDoubleColumns(const simd::DoubleKernel& kernel, const LineWindow& window, int32_t begin,
                           int32_t end, int32_t x0, uint8_t* out) {
    if (kernel.useReciprocal) return convolveDoubleColumns<Taps, true>(kernel, window, begin, end, x0, out);
    convolveDoubleColumns<Taps, false>(kernel, window, begin, end, x0, out);
}

// ---------------------------------------------------------------- median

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

QOR_HOT Slots middleAt(const MiddleRow& middles, int32_t i) {
    return {_mm_loadu_pd(middles.luminance + i), _mm_loadu_pd(middles.colour + i)};
}

// Output columns [first, first + count) of the median selection by the
// luminance doubles, count >= 2; reads columns first-1 .. first+count.
void medianByDoubles(const LineWindow& window, int32_t first, int32_t count, int32_t x0, uint8_t* out) {
    MiddleRow middles;
    columnMiddles(window, first - 1, count + 2, middles);
    forEachBlock(0, count, 2, [&](int32_t i) {
        const Slots chosen = middleOfMiddles(middleAt(middles, i), middleAt(middles, i + 1), middleAt(middles, i + 2));
        // The low 32 bits of each lane are the pixel's R, G, B, 0.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + kTileStride * (first + i - x0)),
                         _mm_shuffle_epi32(_mm_castpd_si128(chosen.colour), 0x08));
    });
}

// ---------------------------------------------------------------- median keys

// The selection on 16-bit keys, eight columns a register (the argument is in
// simd_plan.h): the network runs on the keys alone, and each middle takes the
// colour g << 8 | r of a slot that holds its key.
//
// Column middles are made 16 columns a block into a row of the whole chunk,
// then read back at offsets 0, 1 and 2 by the selection. The row is a chunk
// of the tile wide, so the blocks moved back at its end repeat few columns.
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

QOR_HOT void storeColumnMiddles(const LineWindow& window, int32_t from, int32_t i, const KeyWeights& w,
                                KeyRow& row) {
    storeColumnMiddles<0>(window, from + i, w, row.key + i, row.greenRed + i);
    storeColumnMiddles<1>(window, from + i, w, row.key + i, row.greenRed + i);
}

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

// Output columns [first, first + columns) by keys, columns >= kKeyMinColumns;
// reads window columns first-1 .. first+columns.
QOR_HOT void medianByKeys(const LineWindow& window, int32_t first, int32_t columns, int32_t x0, uint8_t* out) {
    const KeyWeights w = keyWeights();
    KeyRow middles;
    const int32_t from = first - 1;
    forEachBlock(0, columns + 2, kMiddleColumns, [&](int32_t i) { storeColumnMiddles(window, from, i, w, middles); });
    forEachBlock(0, columns, kKeyColumns, [&](int32_t i) {
        const KeySlots m0 = loadAt(middles, i), m1 = loadAt(middles, i + 1), m2 = loadAt(middles, i + 2);
        const Middle chosen = middleOfThree(m0, m1, m2);
        const __m128i uncertain = _mm_min_epi16(_mm_min_epi16(m0.key, m1.key), m2.key);
        // The sign bits of the words are those of the odd bytes.
        if ((_mm_movemask_epi8(_mm_or_si128(chosen.differs, uncertain)) & 0xaaaa) == 0)
            storeChosen(chosen.key, chosen.greenRed, w, out + kTileStride * (first + i - x0));
        else
            medianByDoubles(window, first + i, kKeyColumns, x0, out);
    });
}

}  // namespace

// ---------------------------------------------------------------- line filters

void convolveWholeLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    const simd::WholeKernel& kernel = plan.whole;
    filterWithVectors(plan, window, x0, x1, kWholeColumns, out, [&](int32_t begin, int32_t end) {
        withWholeTaps<0>(kernel, [&]<int Divisor, class Taps>() {
            convolveWholeColumns<Taps, Divisor>(kernel, window, begin, end, x0, out);
        });
    });
}

void convolveLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    const simd::DoubleKernel& kernel = plan.doubles;
    filterWithVectors(plan, window, x0, x1, kMinColumns, out, [&](int32_t begin, int32_t end) {
        withTapCount(kernel.tapCount, [&](auto taps) {
            convolveDoubleColumns<decltype(taps)::value>(kernel, window, begin, end, x0, out);
        });
    });
}

void medianLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    filterWithVectors(plan, window, x0, x1, kKeyMinColumns, out, [&](int32_t begin, int32_t end) {
        forEachChunk(begin, end, kKeyChunkColumns,
                     [&](int32_t first, int32_t columns) { medianByKeys(window, first, columns, x0, out); });
    });
}

}  // namespace qor::filter::sse2
