// The AVX2 line filters: four doubles or sixteen 16-bit words per register,
// chosen at run time where the CPU has AVX2 (dispatch.cpp). Mirrors
// line_filter_sse2.cpp function by function; see there for the reasoning.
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
constexpr int32_t kWholeColumns = 16;

// ---------------------------------------------------------------- whole kernels

__m256i divideWhole(__m256i sum, int16_t divisor) {
    switch (divisor) {
        case 2: return _mm256_srai_epi16(sum, 1);
        case 4: return _mm256_srai_epi16(sum, 2);
        case 5:
            return _mm256_mulhi_epu16(_mm256_max_epi16(sum, _mm256_setzero_si256()),
                                      _mm256_set1_epi16(static_cast<int16_t>(simd::kFifthMultiplier)));
        default: return sum;
    }
}

void convolveWholeBlock(const simd::WholeKernel& kernel, const LineWindow& window, int32_t x,
                        uint8_t* out) {
    __m128i bytes[3];
    for (int c = 0; c < 3; ++c) {
        __m256i sum = _mm256_setzero_si256();
        for (int p = 0; p < 3; ++p) {
            for (int q = 0; q < 3; ++q) {
                if (kernel.weight[p][q] == 0) continue;
                const __m256i v = _mm256_cvtepu8_epi16(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(window.rows[p][c] + x - 1 + q)));
                sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(v, _mm256_set1_epi16(kernel.weight[p][q])));
            }
        }
        // The pack works per 128-bit half; gather its two low quarters.
        const __m256i packed = divideWhole(sum, kernel.divisor);
        bytes[c] = _mm256_castsi256_si128(
            _mm256_permute4x64_epi64(_mm256_packus_epi16(packed, packed), 0x08));
    }
    storeSixteenPixels(bytes[0], bytes[1], bytes[2], out);
}

// ---------------------------------------------------------------- doubles

struct DoubleRows {
    double value[9][kChunkColumns + 2];
};

__m128i widenFour(const uint8_t* p) { return _mm_cvtepu8_epi32(loadFour(p)); }

void convertRows(const LineWindow& window, int32_t from, int32_t count, DoubleRows& rows) {
    for (int k = 0; k < 9; ++k) {
        const uint8_t* source = window.rows[k / 3][k % 3] + from;
        double* target = rows.value[k];
        forEachBlock(0, count, 4, [&](int32_t i) {
            _mm256_storeu_pd(target + i, _mm256_cvtepi32_pd(widenFour(source + i)));
        });
    }
}

__m256d clampedQuotient(const DoubleRows& rows, int c, int32_t i, const __m256d (&weight)[3][3],
                        __m256d divisor) {
    __m256d sum = _mm256_setzero_pd();
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q)
            sum = _mm256_add_pd(sum,
                                _mm256_mul_pd(_mm256_loadu_pd(rows.value[3 * p + c] + i + q), weight[p][q]));
    return _mm256_min_pd(_mm256_set1_pd(255.0), _mm256_div_pd(sum, divisor));
}

// ---------------------------------------------------------------- median

struct Slots {
    __m256d luminance;
    __m256d colour;
};

Slots select(__m256d mask, const Slots& ifClear, const Slots& ifSet) {
    return {_mm256_blendv_pd(ifClear.luminance, ifSet.luminance, mask),
            _mm256_blendv_pd(ifClear.colour, ifSet.colour, mask)};
}

// One step of the network: exchanges the two slots, luminance and colour
// together, when a's luminance is strictly greater than b's.
void compareExchange(Slots& a, Slots& b) {
    const __m256d swap = _mm256_cmp_pd(a.luminance, b.luminance, _CMP_GT_OQ);
    const Slots low = select(swap, a, b);
    b = select(swap, b, a);
    a = low;
}

__m256d luminance(__m128i red, __m128i green, __m128i blue) {
    const __m256d r = _mm256_mul_pd(_mm256_cvtepi32_pd(red), _mm256_set1_pd(0.3));
    const __m256d g = _mm256_mul_pd(_mm256_cvtepi32_pd(green), _mm256_set1_pd(0.59));
    const __m256d b = _mm256_mul_pd(_mm256_cvtepi32_pd(blue), _mm256_set1_pd(0.11));
    return _mm256_add_pd(_mm256_add_pd(r, g), b);
}

struct MiddleRow {
    double luminance[kChunkColumns + 2];
    double colour[kChunkColumns + 2];
};

void columnMiddles(const LineWindow& window, int32_t from, int32_t count, MiddleRow& middles) {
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

Slots middleAt(const MiddleRow& middles, int32_t i) {
    return {_mm256_loadu_pd(middles.luminance + i), _mm256_loadu_pd(middles.colour + i)};
}

}  // namespace

// ---------------------------------------------------------------- line filters

void convolveWholeLine(const KernelChoice& choice, const LineWindow& window, int32_t x0, int32_t x1,
                       uint8_t* out) {
    simd::WholeKernel kernel;
    if (!simd::asWholeKernel(choice.kernel, &kernel)) return convolveLine(choice, window, x0, x1, out);
    filterWithVectors(choice, window, x0, x1, kWholeColumns, out, [&](int32_t begin, int32_t end) {
        forEachBlock(begin, end, kWholeColumns, [&](int32_t x) {
            convolveWholeBlock(kernel, window, x, out + kTileStride * (x - x0));
        });
    });
}

void convolveLine(const KernelChoice& choice, const LineWindow& window, int32_t x0, int32_t x1,
                  uint8_t* out) {
    __m256d weight[3][3];
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) weight[p][q] = _mm256_set1_pd(choice.kernel.coefficient[p][q]);
    const __m256d divisor = _mm256_set1_pd(choice.kernel.divisor);
    DoubleRows rows;
    filterWithVectors(choice, window, x0, x1, kMinColumns, out, [&](int32_t begin, int32_t end) {
        forEachChunk(begin, end, kChunkColumns, [&](int32_t first, int32_t columns) {
            convertRows(window, first - 1, columns + 2, rows);
            forEachBlock(0, columns, 4, [&](int32_t i) {
            storeFourPixels(_mm256_cvttpd_epi32(clampedQuotient(rows, 0, i, weight, divisor)),
                            _mm256_cvttpd_epi32(clampedQuotient(rows, 1, i, weight, divisor)),
                            _mm256_cvttpd_epi32(clampedQuotient(rows, 2, i, weight, divisor)),
                            out + kTileStride * (first + i - x0));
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
