// The integer lanes in AVX-512 (BW): thirty-two 16-bit words per register,
// 64 output columns a block, chosen at run time where the CPU has AVX-512BW
// (dispatch.cpp). The twin of convolve_whole_avx2.cpp at twice the width:
// the same pairs of taps by maddubs, the same division, the same bytes.
//
// Compiled with -mavx512bw; nothing here is floating point.
// Helpers live in an anonymous namespace (and the shared headers' have
// internal linkage), so none of this code can stand in for a baseline copy.
#include "filter/intrinsics_avx512.h"
#include "filter/line_filters.h"
#include "filter/pixels_avx512.h"
#include "filter/vector_line.h"
#include "filter/whole_plan.h"
#include "filter/whole_taps.h"

namespace qor::filter::avx512 {

namespace {

// Columns per block.
constexpr int32_t kWholeColumns = 64;

// The multiply-high and shift that divide by any D but 1, 2 and 4: for a
// power of two from 8 the shift alone, arithmetic (kShiftedDivisor).
struct WholeDivision {
    __m512i multiplier;
    __m128i shift;
};

WholeDivision wholeDivision(const simd::WholeKernel& kernel) {
    return {_mm512_set1_epi16(static_cast<int16_t>(kernel.multiplier)), _mm_cvtsi32_si128(kernel.shift)};
}

// The 16-bit sums divided by Divisor (1, 2 or 4; kShiftedDivisor or 0 for
// the kernel's D through `division`) as docs/exactness.md, section 1, step
// 5 says; negative sums stay negative or become 0, which the byte pack
// turns into 0.
template <int Divisor>
QOR_HOT __m512i divideWhole(__m512i sum, const WholeDivision& division) {
    if constexpr (Divisor == 2) return _mm512_srai_epi16(sum, 1);
    if constexpr (Divisor == 4) return _mm512_srai_epi16(sum, 2);
    if constexpr (Divisor == kShiftedDivisor) return _mm512_sra_epi16(sum, division.shift);
    if constexpr (Divisor == 0)
        return _mm512_srl_epi16(_mm512_mulhi_epu16(_mm512_max_epi16(sum, _mm512_setzero_si512()), division.multiplier),
                                division.shift);
    return sum;
}

// Pair T's weights in every word, for maddubs (whole_taps.h).
template <int Pairs>
void pairWeights(const simd::WholeKernel& kernel, __m512i (&weight)[Pairs]) {
    for (int t = 0; t < Pairs; ++t) weight[t] = _mm512_set1_epi16(pairWeight(kernel, t));
}

// Adds pairs T .. kPairs-1 of channel c for output columns [x, x + 64) into
// the 16-bit sums, low and high halves of each 128-bit lane.
template <int T, class Taps>
QOR_HOT void addPairs(const Taps& taps, int c, const __m512i (&weight)[kPairs<Taps>], int32_t x, __m512i& low,
                      __m512i& high) {
    if constexpr (T < kPairs<Taps>) {
        const __m512i a = _mm512_loadu_si512(taps.template at<2 * T>(c) + x);
        const __m512i b = _mm512_loadu_si512(taps.template at<2 * T + 1>(c) + x);
        low = _mm512_add_epi16(low, _mm512_maddubs_epi16(_mm512_unpacklo_epi8(a, b), weight[T]));
        high = _mm512_add_epi16(high, _mm512_maddubs_epi16(_mm512_unpackhi_epi8(a, b), weight[T]));
        addPairs<T + 1>(taps, c, weight, x, low, high);
    }
}

// One channel of output columns [x, x + 64) as bytes; reads columns x-1 ..
// x+64. Unpacks and packs both work within 128-bit lanes, so the bytes come
// out in column order.
template <int Divisor, class Taps>
QOR_HOT __m512i wholeChannel(const Taps& taps, int c, const __m512i (&weight)[kPairs<Taps>],
                             const WholeDivision& division, int32_t x) {
    __m512i low = _mm512_setzero_si512(), high = _mm512_setzero_si512();
    addPairs<0>(taps, c, weight, x, low, high);
    return _mm512_packus_epi16(divideWhole<Divisor>(low, division), divideWhole<Divisor>(high, division));
}

// Sixty-four pixels from three vectors of 64 channel bytes into 256 tile
// bytes R, G, B, 0.
QOR_HOT void storeSixtyFourPixels(__m512i red, __m512i green, __m512i blue, uint8_t* out) {
    __m512i words[4];
    sixtyFourPixels(red, green, blue, words);
    for (int g = 0; g < 4; ++g) _mm512_storeu_si512(out + 64 * g, words[g]);
}

// Output columns [begin, end) of a whole kernel, in blocks of 64, as the
// AVX2 lanes walk them: all three channels a block for one pair of taps
// (Lighten, Darken), a channel at a time otherwise (channelsThenPixels).
template <class Taps, int Divisor>
void convolveWholeColumns(const simd::WholeKernel& kernel, const LineWindow& window, int32_t begin,
                          int32_t end, int32_t x0, uint8_t* out) {
    const Taps taps(kernel, window);
    __m512i weight[kPairs<Taps>];
    pairWeights(kernel, weight);
    const WholeDivision division = wholeDivision(kernel);
    const auto channel = [&](int c, int32_t x) __attribute__((always_inline)) {
        return wholeChannel<Divisor>(taps, c, weight, division, x);
    };
    if constexpr (kPairs<Taps> == 1) {
        forEachBlock(begin, end, kWholeColumns, [&](int32_t x) __attribute__((always_inline)) {
            storeSixtyFourPixels(channel(0, x), channel(1, x), channel(2, x), out + kTileStride * (x - x0));
        });
    } else {
        channelsThenPixels<kWholeColumns>(
            begin, end,
            [&](int c, int32_t x, uint8_t* plane) __attribute__((always_inline)) {
                _mm512_storeu_si512(plane, channel(c, x));
            },
            [&](const uint8_t* red, const uint8_t* green, const uint8_t* blue, int32_t x)
                __attribute__((always_inline)) {
                    storeSixtyFourPixels(_mm512_loadu_si512(red), _mm512_loadu_si512(green),
                                         _mm512_loadu_si512(blue), out + kTileStride * (x - x0));
                });
    }
}

// What skeleton::convolveWholeLine reads from AVX-512.
struct WholeLanes {
    static constexpr int32_t kWholeColumns = avx512::kWholeColumns;
    static constexpr int kWholeMinTaps = 1;
    template <class Taps, int Divisor>
    static void wholeColumns(const simd::WholeKernel& kernel, const LineWindow& window, int32_t begin,
                             int32_t end, int32_t x0, uint8_t* out) {
        convolveWholeColumns<Taps, Divisor>(kernel, window, begin, end, x0, out);
    }
};

}  // namespace

void convolveWholeLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    wideOrNarrower(avx2::convolveWholeLine, kWholeColumns, plan, window, x0, x1, out,
                   [&] { skeleton::convolveWholeLine<WholeLanes>(plan, window, x0, x1, out); });
}

}  // namespace qor::filter::avx512
