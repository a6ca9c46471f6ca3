// The double lanes in SSE2: two doubles per register, four output columns a
// block, each lane doing the scalar sequence of operations for its pixel
// (scalar::convolveLine). convolve_doubles_avx2.cpp is its twin with
// registers twice as wide. Which terms are summed and when the product by
// the reciprocal stands in for the division: double_plan.h.
//
// Interior columns only (window centred on the column); borders and lines
// too narrow for a block go to scalar::convolveLine. All working storage is
// a fixed-size array on the stack of the call.
#include <emmintrin.h>

#include "filter/double_plan.h"
#include "filter/line_filters.h"
#include "filter/pixels_sse2.h"
#include "filter/vector_line.h"

namespace qor::filter::sse2 {

namespace {

// Output columns whose window lines are converted to doubles at once.
constexpr int32_t kChunkColumns = 64;
// The narrowest vector part.
constexpr int32_t kMinColumns = 4;

// Columns first-1 .. first+count-2 of the nine channel lines as doubles:
// value[3P + c][i] is window line P, channel c, column first - 1 + i.
// Conversion runs kConvertAhead values ahead of the blocks that read them, a
// step per block, so its stores overlap the arithmetic of the blocks and
// have left the store queue by the time a block loads them.
constexpr int32_t kConvertStep = 4;
constexpr int32_t kConvertAhead = 3 * kConvertStep;

constexpr int32_t kRowStride = kChunkColumns + 2;

struct alignas(16) DoubleRows {
    double value[9][kRowStride];
};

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
// product, then the others added in window order; docs/exactness.md, section
// 2, says why the zero weights may go), the quotient, then the upper clamp.
// minpd returns its second operand unless the first is less: v > 255 gives
// 255, and a NaN v stays NaN; the truncation and the saturating pack that
// follow give 0 for NaN and for everything below 0.
//
// With Reciprocal the quotient is the product by 1 / divisor, read through
// kFractionMagic where no lane's fraction word is zero; otherwise the block
// is divided after all (docs/exactness.md, section 4).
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

// What skeleton::convolveDoubleLine reads from SSE2.
struct DoubleLanes {
    static constexpr int32_t kDoubleMinColumns = kMinColumns;
    template <int Taps, bool Reciprocal>
    static void doubleColumns(const simd::DoubleKernel& kernel, const LineWindow& window, int32_t begin,
                              int32_t end, int32_t x0, uint8_t* out) {
        convolveDoubleColumns<Taps, Reciprocal>(kernel, window, begin, end, x0, out);
    }
};

}  // namespace

void convolveDoubleLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    skeleton::convolveDoubleLine<DoubleLanes>(plan, window, x0, x1, out);
}

}  // namespace qor::filter::sse2
