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

// One channel of output columns [x, x + 16) as bytes; reads columns x-1 ..
// x+16.
template <int Divisor>
QOR_HOT __m128i wholeChannel(const simd::WholeKernel& kernel, const __m128i* weight,
                             const uint8_t* const* lines, int32_t x) {
    const __m128i zero = _mm_setzero_si128();
    __m128i low = zero, high = zero;
    for (int32_t t = 0; t < kernel.tapCount; ++t) {
        const simd::WholeKernel::Tap& tap = kernel.taps[t];
        const __m128i v =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[tap.line] + x - 1 + tap.column));
        low = _mm_add_epi16(low, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), weight[t]));
        high = _mm_add_epi16(high, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), weight[t]));
    }
    return _mm_packus_epi16(divideWhole<Divisor>(low), divideWhole<Divisor>(high));
}

// Output columns [begin, end) of a whole kernel, in blocks of 16.
template <int Divisor>
void convolveWholeColumns(const simd::WholeKernel& kernel, const LineWindow& window, int32_t begin,
                          int32_t end, int32_t x0, uint8_t* out) {
    __m128i weight[9];
    for (int32_t t = 0; t < kernel.tapCount; ++t) weight[t] = _mm_set1_epi16(kernel.taps[t].weight);
    const uint8_t* lines[3][3];  // [channel][window line]
    for (int c = 0; c < 3; ++c)
        for (int p = 0; p < 3; ++p) lines[c][p] = window.rows[p][c];
    forEachBlock(begin, end, kWholeColumns, [&](int32_t x) {
        storeSixteenPixels(wholeChannel<Divisor>(kernel, weight, lines[0], x),
                           wholeChannel<Divisor>(kernel, weight, lines[1], x),
                           wholeChannel<Divisor>(kernel, weight, lines[2], x), out + kTileStride * (x - x0));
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

// Eight luminance slots by their integer keys (simd_plan.h): the key, the
// colour's g << 8 | r, and all ones in a lane where some comparison that led
// to the slot met equal keys of different colours.
constexpr int32_t kKeyColumns = 8;

struct KeySlots {
    __m128i key;
    __m128i greenRed;
    __m128i ambiguous;
};

// The network step on keys; both slots inherit every tie noted so far, so
// the slot the network ends with carries every tie of its window.
QOR_HOT void compareExchange(KeySlots& a, KeySlots& b) {
    const __m128i swap = _mm_cmpgt_epi16(a.key, b.key);
    const __m128i tie = _mm_andnot_si128(_mm_cmpeq_epi16(a.greenRed, b.greenRed), _mm_cmpeq_epi16(a.key, b.key));
    const __m128i ambiguous = _mm_or_si128(_mm_or_si128(a.ambiguous, b.ambiguous), tie);
    const __m128i lowKey = _mm_min_epi16(a.key, b.key);
    b.key = _mm_max_epi16(a.key, b.key);
    a.key = lowKey;
    // Exchanging through the xor of the two: a ^= d, b ^= d where swapping.
    const __m128i change = _mm_and_si128(swap, _mm_xor_si128(a.greenRed, b.greenRed));
    a.greenRed = _mm_xor_si128(a.greenRed, change);
    b.greenRed = _mm_xor_si128(b.greenRed, change);
    a.ambiguous = ambiguous;
    b.ambiguous = ambiguous;
}

// The slots of columns [column, column + 8) of window line p.
QOR_HOT KeySlots keySlots(const LineWindow& window, int p, int32_t column) {
    const auto load = [&](int c) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(window.rows[p][c] + column));
    };
    const __m128i greenRed = _mm_unpacklo_epi8(load(0), load(1));
    const __m128i blue = _mm_unpacklo_epi8(load(2), _mm_setzero_si128());
    const __m128i red = _mm_and_si128(greenRed, _mm_set1_epi16(0xff));
    const __m128i green = _mm_srli_epi16(greenRed, 8);
    const __m128i key = _mm_add_epi16(
        _mm_add_epi16(_mm_mullo_epi16(red, _mm_set1_epi16(simd::kRedKeyWeight)),
                      _mm_mullo_epi16(green, _mm_set1_epi16(simd::kGreenKeyWeight))),
        _mm_mullo_epi16(blue, _mm_set1_epi16(simd::kBlueKeyWeight)));
    return {key, greenRed, _mm_setzero_si128()};
}

struct KeyRow {
    int16_t key[kChunkColumns + 2];
    int16_t greenRed[kChunkColumns + 2];
    int16_t ambiguous[kChunkColumns + 2];
};

QOR_HOT void storeAt(KeyRow& row, int32_t i, const KeySlots& s) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row.key + i), s.key);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row.greenRed + i), s.greenRed);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row.ambiguous + i), s.ambiguous);
}

QOR_HOT KeySlots loadAt(const KeyRow& row, int32_t i) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.key + i)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.greenRed + i)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.ambiguous + i))};
}

// Eight chosen pixels into 32 tile bytes R, G, B, 0: g << 8 | r is already
// the bytes R, G; blue comes back from the key.
QOR_HOT void storeChosen(const KeySlots& chosen, uint8_t* out) {
    const __m128i red = _mm_and_si128(chosen.greenRed, _mm_set1_epi16(0xff));
    const __m128i green = _mm_srli_epi16(chosen.greenRed, 8);
    const __m128i elevenBlue =
        _mm_sub_epi16(_mm_sub_epi16(chosen.key, _mm_mullo_epi16(red, _mm_set1_epi16(simd::kRedKeyWeight))),
                      _mm_mullo_epi16(green, _mm_set1_epi16(simd::kGreenKeyWeight)));
    const __m128i blue =
        _mm_mulhi_epu16(elevenBlue, _mm_set1_epi16(static_cast<int16_t>(simd::kEleventhMultiplier)));
    auto* words = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(words + 0, _mm_unpacklo_epi16(chosen.greenRed, blue));
    _mm_storeu_si128(words + 1, _mm_unpackhi_epi16(chosen.greenRed, blue));
}

}  // namespace

// ---------------------------------------------------------------- line filters

void convolveWholeLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    const simd::WholeKernel& kernel = plan.whole;
    filterWithVectors(plan, window, x0, x1, kWholeColumns, out, [&](int32_t begin, int32_t end) {
        switch (kernel.divisor) {
            case 2: return convolveWholeColumns<2>(kernel, window, begin, end, x0, out);
            case 4: return convolveWholeColumns<4>(kernel, window, begin, end, x0, out);
            case 5: return convolveWholeColumns<5>(kernel, window, begin, end, x0, out);
            default: return convolveWholeColumns<1>(kernel, window, begin, end, x0, out);
        }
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
    KeyRow middles;
    filterWithVectors(plan, window, x0, x1, kKeyColumns, out, [&](int32_t begin, int32_t end) {
        forEachChunk(begin, end, kChunkColumns, [&](int32_t first, int32_t columns) {
            const int32_t from = first - 1;
            forEachBlock(0, columns + 2, kKeyColumns, [&](int32_t i) {
                storeAt(middles, i,
                        columnMiddle(keySlots(window, 0, from + i), keySlots(window, 1, from + i),
                                     keySlots(window, 2, from + i)));
            });
            forEachBlock(0, columns, kKeyColumns, [&](int32_t i) {
                const KeySlots chosen =
                    middleOfMiddles(loadAt(middles, i), loadAt(middles, i + 1), loadAt(middles, i + 2));
                if (_mm_movemask_epi8(chosen.ambiguous) == 0)
                    storeChosen(chosen, out + kTileStride * (first + i - x0));
                else
                    medianByDoubles(window, first + i, kKeyColumns, x0, out);
            });
        });
    });
}

}  // namespace qor::filter::sse2
