// The integer lanes in SSE2: eight 16-bit words per register, sixteen output
// columns a block. convolve_whole_avx2.cpp is its twin with registers twice
// as wide. Which kernels these lanes take, and why their bytes are the
// scalar path's: whole_plan.h.
//
// Interior columns only (window centred on the column); borders and lines
// too narrow for a block go to scalar::convolveLine. All working storage is
// a fixed-size array on the stack of the call.
#include <emmintrin.h>

#include "filter/line_filters.h"
#include "filter/pixels_sse2.h"
#include "filter/vector_line.h"
#include "filter/whole_plan.h"
#include "filter/whole_taps.h"

namespace qor::filter::sse2 {

namespace {

// Columns per block.
constexpr int32_t kWholeColumns = 16;

// The multiply-high and shift that divide by any D but 1, 2 and 4: for a
// power of two from 8 the shift alone, arithmetic (kShiftedDivisor).
struct WholeDivision {
    __m128i multiplier;
    __m128i shift;
};

WholeDivision wholeDivision(const simd::WholeKernel& kernel) {
    return {_mm_set1_epi16(static_cast<int16_t>(kernel.multiplier)), _mm_cvtsi32_si128(kernel.shift)};
}

// The 16-bit sums divided by Divisor (1, 2 or 4; kShiftedDivisor or 0 for
// the kernel's D through `division`) as docs/exactness.md, section 1, step
// 5 says; negative sums stay negative or become 0, which the byte pack
// turns into 0.
template <int Divisor>
QOR_HOT __m128i divideWhole(__m128i sum, const WholeDivision& division) {
    if constexpr (Divisor == 2) return _mm_srai_epi16(sum, 1);
    if constexpr (Divisor == 4) return _mm_srai_epi16(sum, 2);
    if constexpr (Divisor == kShiftedDivisor) return _mm_sra_epi16(sum, division.shift);
    if constexpr (Divisor == 0)
        return _mm_srl_epi16(_mm_mulhi_epu16(_mm_max_epi16(sum, _mm_setzero_si128()), division.multiplier), division.shift);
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
QOR_HOT __m128i wholeChannel(const Taps& taps, int c, const __m128i (&weight)[9], const WholeDivision& division,
                             int32_t x) {
    __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128();
    addTaps<0>(taps, c, weight, x, low, high);
    return _mm_packus_epi16(divideWhole<Divisor>(low, division), divideWhole<Divisor>(high, division));
}

// Output columns [begin, end) of a whole kernel, in blocks of 16, with the
// taps read as Taps says; the tap count and the divisor are constants, so
// the tap loop unrolls. A kernel of one tap keeps blocks of all three
// channels; others go a channel at a time (channelsThenPixels).
template <class Taps, int Divisor>
void convolveWholeColumns(const simd::WholeKernel& kernel, const LineWindow& window, int32_t begin,
                          int32_t end, int32_t x0, uint8_t* out) {
    const Taps taps(kernel, window);
    __m128i weight[9];
    for (int32_t t = 0; t < 9; ++t)
        weight[t] = _mm_set1_epi16(t < kernel.tapCount ? kernel.taps[t].weight : 0);
    const WholeDivision division = wholeDivision(kernel);
    const auto channel = [&](int c, int32_t x) __attribute__((always_inline)) {
        return wholeChannel<Divisor>(taps, c, weight, division, x);
    };
    if constexpr (Taps::kTaps <= 1) {
        forEachBlock(begin, end, kWholeColumns, [&](int32_t x) __attribute__((always_inline)) {
            storeSixteenPixels(channel(0, x), channel(1, x), channel(2, x), out + kTileStride * (x - x0));
        });
    } else {
        const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        channelsThenPixels<kWholeColumns>(
            begin, end,
            [&](int c, int32_t x, uint8_t* plane) __attribute__((always_inline)) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(plane), channel(c, x));
            },
            [&](const uint8_t* red, const uint8_t* green, const uint8_t* blue, int32_t x)
                __attribute__((always_inline)) {
                    storeSixteenPixels(load(red), load(green), load(blue), out + kTileStride * (x - x0));
                });
    }
}

// What skeleton::convolveWholeLine reads from SSE2.
struct WholeLanes {
    static constexpr int32_t kWholeColumns = sse2::kWholeColumns;
    // A kernel without taps is summed over no tap at all: the sums stay 0.
    static constexpr int kWholeMinTaps = 0;
    template <class Taps, int Divisor>
    static void wholeColumns(const simd::WholeKernel& kernel, const LineWindow& window, int32_t begin,
                             int32_t end, int32_t x0, uint8_t* out) {
        convolveWholeColumns<Taps, Divisor>(kernel, window, begin, end, x0, out);
    }
};

}  // namespace

void convolveWholeLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    skeleton::convolveWholeLine<WholeLanes>(plan, window, x0, x1, out);
}

}  // namespace qor::filter::sse2
