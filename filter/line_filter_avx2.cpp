// The AVX2 line filters: four doubles or sixteen 16-bit words per register,
// chosen at run time where the CPU has AVX2 (dispatch.cpp). Mirrors
// line_filter_sse2.cpp function by function (see there for the reasoning),
// with two differences that only change speed: the integer path adds its
// taps two at a time (maddubs), and the double path works on eight columns a
// block so that more independent sums are in flight.
//
// This file alone is compiled with -mavx2, and never with -mfma: every
// product and every sum is rounded on its own, as in the scalar path.
// Helpers live in an anonymous namespace (and simd_tile.h's have internal
// linkage), so none of this code can stand in for a baseline copy.
#include <immintrin.h>

#include "filter/line_filter.h"
#include "filter/simd_plan.h"
#include "filter/simd_tile.h"

namespace qor::filter::avx2 {

namespace {

constexpr int32_t kChunkColumns = 64;
constexpr int32_t kMinColumns = 4;
// Output columns per block of the double path; its narrowest vector part.
constexpr int32_t kDoubleColumns = 8;
constexpr int32_t kWholeColumns = 32;

// ---------------------------------------------------------------- whole kernels

// The 16-bit sums divided by Divisor (1, 2, 4 or 5), see simd_plan.h.
template <int Divisor>
QOR_HOT __m256i divideWhole(__m256i sum) {
    if constexpr (Divisor == 2) return _mm256_srai_epi16(sum, 1);
    if constexpr (Divisor == 4) return _mm256_srai_epi16(sum, 2);
    if constexpr (Divisor == 5)
        return _mm256_mulhi_epu16(_mm256_max_epi16(sum, _mm256_setzero_si256()),
                                  _mm256_set1_epi16(static_cast<int16_t>(simd::kFifthMultiplier)));
    return sum;
}

// Two taps of one channel, multiplied and added in one step: maddubs takes
// unsigned bytes (the two taps' values, interleaved) and signed byte weights
// and adds each pair of products into 16 bits. Weights of at most 64 in
// magnitude keep every pair sum within 255 * 64, so it never saturates.
struct TapPair {
    uint8_t firstLine, firstColumn, secondLine, secondColumn;
};

// One channel of output columns [x, x + 32) as bytes; reads columns x-1 ..
// x+32. The bytes are interleaved within each 128-bit half and packed back
// the same way, so they come out in column order.
template <int Divisor>
QOR_HOT __m256i wholeChannel(const TapPair* pairs, const __m256i* weight, int32_t pairCount,
                             const uint8_t* const* lines, int32_t x) {
    __m256i low = _mm256_setzero_si256(), high = _mm256_setzero_si256();
    for (int32_t t = 0; t < pairCount; ++t) {
        const TapPair& pair = pairs[t];
        const __m256i a = _mm256_loadu_si256(
            reinterpret_cast<const __m256i*>(lines[pair.firstLine] + x - 1 + pair.firstColumn));
        const __m256i b = _mm256_loadu_si256(
            reinterpret_cast<const __m256i*>(lines[pair.secondLine] + x - 1 + pair.secondColumn));
        low = _mm256_add_epi16(low, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), weight[t]));
        high = _mm256_add_epi16(high, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), weight[t]));
    }
    return _mm256_packus_epi16(divideWhole<Divisor>(low), divideWhole<Divisor>(high));
}

// Output columns [begin, end) of a whole kernel, in blocks of 32.
template <int Divisor>
void convolveWholeColumns(const simd::WholeKernel& kernel, const LineWindow& window, int32_t begin,
                          int32_t end, int32_t x0, uint8_t* out) {
    // The taps in pairs; an odd last tap is paired with itself at weight 0.
    TapPair pairs[5];
    __m256i weight[5];
    const int32_t pairCount = (kernel.tapCount + 1) / 2;
    for (int32_t t = 0; t < pairCount; ++t) {
        const simd::WholeKernel::Tap& first = kernel.taps[2 * t];
        const bool odd = 2 * t + 1 == kernel.tapCount;
        const simd::WholeKernel::Tap& second = odd ? first : kernel.taps[2 * t + 1];
        pairs[t] = {first.line, first.column, second.line, second.column};
        const int32_t bytes = (first.weight & 0xff) | ((odd ? 0 : second.weight & 0xff) << 8);
        weight[t] = _mm256_set1_epi16(static_cast<int16_t>(bytes));
    }
    const uint8_t* lines[3][3];  // [channel][window line]
    for (int c = 0; c < 3; ++c)
        for (int p = 0; p < 3; ++p) lines[c][p] = window.rows[p][c];
    const __m256i zero = _mm256_setzero_si256();
    forEachBlock(begin, end, kWholeColumns, [&](int32_t x) {
        const __m256i red = wholeChannel<Divisor>(pairs, weight, pairCount, lines[0], x);
        const __m256i green = wholeChannel<Divisor>(pairs, weight, pairCount, lines[1], x);
        const __m256i blue = wholeChannel<Divisor>(pairs, weight, pairCount, lines[2], x);
        // R, G, B, 0 per pixel; each 128-bit half of a result holds four
        // pixels of the first sixteen and four of the second.
        const __m256i rgLow = _mm256_unpacklo_epi8(red, green), rgHigh = _mm256_unpackhi_epi8(red, green);
        const __m256i bLow = _mm256_unpacklo_epi8(blue, zero), bHigh = _mm256_unpackhi_epi8(blue, zero);
        const __m256i p0 = _mm256_unpacklo_epi16(rgLow, bLow);    // pixels 0-3 | 16-19
        const __m256i p1 = _mm256_unpackhi_epi16(rgLow, bLow);    // 4-7 | 20-23
        const __m256i p2 = _mm256_unpacklo_epi16(rgHigh, bHigh);  // 8-11 | 24-27
        const __m256i p3 = _mm256_unpackhi_epi16(rgHigh, bHigh);  // 12-15 | 28-31
        auto* words = reinterpret_cast<__m256i*>(out + kTileStride * (x - x0));
        _mm256_storeu_si256(words + 0, _mm256_permute2x128_si256(p0, p1, 0x20));
        _mm256_storeu_si256(words + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
        _mm256_storeu_si256(words + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
        _mm256_storeu_si256(words + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
    });
}

// ---------------------------------------------------------------- doubles

struct DoubleRows {
    double value[9][kChunkColumns + 2];
};

QOR_HOT __m128i widenFour(const uint8_t* p) { return _mm_cvtepu8_epi32(loadFour(p)); }

QOR_HOT void convertRows(const LineWindow& window, int32_t from, int32_t count, DoubleRows& rows) {
#pragma GCC unroll 9
    for (int k = 0; k < 9; ++k) {
        const uint8_t* source = window.rows[k / 3][k % 3] + from;
        double* target = rows.value[k];
        forEachBlock(0, count, 4, [&](int32_t i) {
            _mm256_storeu_pd(target + i, _mm256_cvtepi32_pd(widenFour(source + i)));
        });
    }
}

// The clamped quotients of the three channels for kDoubleColumns output
// columns whose windows start at row index i, in registers of four: each lane
// does the scalar sequence, 0.0 plus the nine rounded products in window
// order, the division, then the upper clamp (see line_filter_sse2.cpp). The
// sums of all channels and columns advance together, so the additions of
// independent sums overlap instead of waiting on one another.
constexpr int kDoubleRegisters = 3 * kDoubleColumns / 4;

QOR_HOT void clampedQuotients(const DoubleRows& rows, int32_t i, const __m256d (&weight)[3][3],
                              __m256d divisor, __m256d (&quotient)[kDoubleRegisters]) {
    __m256d sum[kDoubleRegisters];
#pragma GCC unroll 6
    for (int r = 0; r < kDoubleRegisters; ++r) sum[r] = _mm256_setzero_pd();
#pragma GCC unroll 3
    for (int p = 0; p < 3; ++p)
#pragma GCC unroll 3
        for (int q = 0; q < 3; ++q)
#pragma GCC unroll 6
            for (int r = 0; r < kDoubleRegisters; ++r)  // r = 3 * (column group) + channel
                sum[r] = _mm256_add_pd(
                    sum[r], _mm256_mul_pd(_mm256_loadu_pd(rows.value[3 * p + r % 3] + i + 4 * (r / 3) + q),
                                          weight[p][q]));
#pragma GCC unroll 6
    for (int r = 0; r < kDoubleRegisters; ++r)
        quotient[r] = _mm256_min_pd(_mm256_set1_pd(255.0), _mm256_div_pd(sum[r], divisor));
}

// ---------------------------------------------------------------- median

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

QOR_HOT Slots middleAt(const MiddleRow& middles, int32_t i) {
    return {_mm256_loadu_pd(middles.luminance + i), _mm256_loadu_pd(middles.colour + i)};
}

}  // namespace

// ---------------------------------------------------------------- line filters

void convolveWholeLine(const KernelChoice& choice, const LineWindow& window, int32_t x0, int32_t x1,
                       uint8_t* out) {
    simd::WholeKernel kernel;
    if (!simd::asWholeKernel(choice.kernel, &kernel)) return convolveLine(choice, window, x0, x1, out);
    filterWithVectors(choice, window, x0, x1, kWholeColumns, out, [&](int32_t begin, int32_t end) {
        switch (kernel.divisor) {
            case 2: return convolveWholeColumns<2>(kernel, window, begin, end, x0, out);
            case 4: return convolveWholeColumns<4>(kernel, window, begin, end, x0, out);
            case 5: return convolveWholeColumns<5>(kernel, window, begin, end, x0, out);
            default: return convolveWholeColumns<1>(kernel, window, begin, end, x0, out);
        }
    });
}

void convolveLine(const KernelChoice& choice, const LineWindow& window, int32_t x0, int32_t x1,
                  uint8_t* out) {
    __m256d weight[3][3];
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) weight[p][q] = _mm256_set1_pd(choice.kernel.coefficient[p][q]);
    const __m256d divisor = _mm256_set1_pd(choice.kernel.divisor);
    DoubleRows rows;
    filterWithVectors(choice, window, x0, x1, kDoubleColumns, out, [&](int32_t begin, int32_t end) {
        forEachChunk(begin, end, kChunkColumns, [&](int32_t first, int32_t columns) {
            convertRows(window, first - 1, columns + 2, rows);
            forEachBlock(0, columns, kDoubleColumns, [&](int32_t i) {
                __m256d quotient[kDoubleRegisters];
                clampedQuotients(rows, i, weight, divisor, quotient);
                for (int group = 0; group < kDoubleColumns / 4; ++group)
                    storeFourPixels(_mm256_cvttpd_epi32(quotient[3 * group]),
                                    _mm256_cvttpd_epi32(quotient[3 * group + 1]),
                                    _mm256_cvttpd_epi32(quotient[3 * group + 2]),
                                    out + kTileStride * (first + i + 4 * group - x0));
            });
        });
    });
}

void medianLine(const KernelChoice& choice, const LineWindow& window, int32_t x0, int32_t x1,
                uint8_t* out) {
    // The low 32 bits of each 64-bit lane are the pixel's R, G, B, 0.
    const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    MiddleRow middles;
    filterWithVectors(choice, window, x0, x1, kMinColumns, out, [&](int32_t begin, int32_t end) {
        forEachChunk(begin, end, kChunkColumns, [&](int32_t first, int32_t columns) {
            columnMiddles(window, first - 1, columns + 2, middles);
            forEachBlock(0, columns, 4, [&](int32_t i) {
                const Slots chosen =
                    middleOfMiddles(middleAt(middles, i), middleAt(middles, i + 1), middleAt(middles, i + 2));
                const __m256i colours = _mm256_permutevar8x32_epi32(_mm256_castpd_si256(chosen.colour), lowHalves);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kTileStride * (first + i - x0)),
                                 _mm256_castsi256_si128(colours));
            });
        });
    });
}

}  // namespace qor::filter::avx2
