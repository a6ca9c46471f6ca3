// The integer lanes in AVX2: sixteen 16-bit words per register, 32 output
// columns a block, chosen at run time where the CPU has AVX2 (dispatch.cpp).
// The twin of convolve_whole_sse2.cpp with one difference that only changes
// speed: the taps are added two at a time (maddubs).
//
// Like every AVX2 file, compiled with -mavx2 and never with -mfma.
// Helpers live in an anonymous namespace (and the shared headers' have
// internal linkage), so none of this code can stand in for a baseline copy.
#include <immintrin.h>

#include "filter/line_filters.h"
#include "filter/pixels_avx2.h"
#include "filter/vector_line.h"
#include "filter/whole_plan.h"
#include "filter/whole_taps.h"

namespace qor::filter::avx2 {

namespace {

// Columns per block.
constexpr int32_t kWholeColumns = 32;

// The multiply-high and shift that divide by any D but 1, 2 and 4: for a
// power of two from 8 the shift alone, arithmetic (kShiftedDivisor).
struct WholeDivision {
    __m256i multiplier;
    __m128i shift;
};

WholeDivision wholeDivision(const simd::WholeKernel& kernel) {
    return {_mm256_set1_epi16(static_cast<int16_t>(kernel.multiplier)), _mm_cvtsi32_si128(kernel.shift)};
}

// The 16-bit sums divided by Divisor (1, 2 or 4; kShiftedDivisor or 0 for
// the kernel's D through `division`) as docs/exactness.md, section 1, step
// 5 says; negative sums stay negative or become 0, which the byte pack
// turns into 0.
template <int Divisor>
QOR_HOT __m256i divideWhole(__m256i sum, const WholeDivision& division) {
    if constexpr (Divisor == 2) return _mm256_srai_epi16(sum, 1);
    if constexpr (Divisor == 4) return _mm256_srai_epi16(sum, 2);
    if constexpr (Divisor == kShiftedDivisor) return _mm256_sra_epi16(sum, division.shift);
    if constexpr (Divisor == 0)
        return _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_max_epi16(sum, _mm256_setzero_si256()), division.multiplier), division.shift);
    return sum;
}

// Pair T's weights in every word, for maddubs (whole_taps.h).
template <int Pairs>
void pairWeights(const simd::WholeKernel& kernel, __m256i (&weight)[Pairs]) {
    for (int t = 0; t < Pairs; ++t) weight[t] = _mm256_set1_epi16(pairWeight(kernel, t));
}

// Adds pairs T .. kPairs-1 of channel c for output columns [x, x + 32) into
// the 16-bit sums, low and high halves of each 128-bit lane; a recursion so
// that every tap index is a constant.
template <int T, class Taps>
QOR_HOT void addPairs(const Taps& taps, int c, const __m256i (&weight)[kPairs<Taps>], int32_t x, __m256i& low,
                      __m256i& high) {
    if constexpr (T < kPairs<Taps>) {
        const auto load = [&](const uint8_t* p) {
            return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x));
        };
        const __m256i a = load(taps.template at<2 * T>(c));
        const __m256i b = load(taps.template at<2 * T + 1>(c));
        low = _mm256_add_epi16(low, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), weight[T]));
        high = _mm256_add_epi16(high, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), weight[T]));
        addPairs<T + 1>(taps, c, weight, x, low, high);
    }
}

// One channel of output columns [x, x + 32) as bytes; reads columns x-1 ..
// x+32. The bytes are interleaved within each 128-bit half and packed back
// the same way, so they come out in column order.
template <int Divisor, class Taps>
QOR_HOT __m256i wholeChannel(const Taps& taps, int c, const __m256i (&weight)[kPairs<Taps>],
                             const WholeDivision& division, int32_t x) {
    __m256i low = _mm256_setzero_si256(), high = _mm256_setzero_si256();
    addPairs<0>(taps, c, weight, x, low, high);
    return _mm256_packus_epi16(divideWhole<Divisor>(low, division), divideWhole<Divisor>(high, division));
}

// Thirty-two pixels from three vectors of 32 channel bytes into 128 tile
// bytes R, G, B, 0.
QOR_HOT void storeThirtyTwoPixels(__m256i red, __m256i green, __m256i blue, uint8_t* out) {
    __m256i words[4];
    thirtyTwoPixels(red, green, blue, words);
    auto* tile = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(tile + 0, words[0]);
    _mm256_storeu_si256(tile + 1, words[1]);
    _mm256_storeu_si256(tile + 2, words[2]);
    _mm256_storeu_si256(tile + 3, words[3]);
}

// Thirty-two pixels from the channels' planes (32 bytes of each from red,
// green and blue) into 128 tile bytes: the pixel step of a channel-at-a-time
// walk.
QOR_HOT void storePlanePixels(const uint8_t* red, const uint8_t* green, const uint8_t* blue, uint8_t* out) {
    const auto load = [](const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
    storeThirtyTwoPixels(load(red), load(green), load(blue), out);
}

// Output columns [begin, end) of a whole kernel, in blocks of 32, with the
// taps read as Taps says; the tap count and the divisor are constants, so
// the tap loop unrolls. A kernel of one pair of taps (Lighten, Darken) has
// few enough values for a block of all three channels even in eight
// registers, and planes would only add their stores and loads, which
// measured slower for it in the x86-64 build; others go a channel at a time
// (channelsThenPixels).
template <class Taps, int Divisor>
void convolveWholeColumns(const simd::WholeKernel& kernel, const LineWindow& window, int32_t begin,
                          int32_t end, int32_t x0, uint8_t* out) {
    const Taps taps(kernel, window);
    __m256i weight[kPairs<Taps>];
    pairWeights(kernel, weight);
    const WholeDivision division = wholeDivision(kernel);
    const auto channel = [&](int c, int32_t x) __attribute__((always_inline)) {
        return wholeChannel<Divisor>(taps, c, weight, division, x);
    };
    if constexpr (kPairs<Taps> == 1) {
        forEachBlock(begin, end, kWholeColumns, [&](int32_t x) __attribute__((always_inline)) {
            storeThirtyTwoPixels(channel(0, x), channel(1, x), channel(2, x), out + kTileStride * (x - x0));
        });
    } else {
        channelsThenPixels<kWholeColumns>(
            begin, end,
            [&](int c, int32_t x, uint8_t* plane) __attribute__((always_inline)) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(plane), channel(c, x));
            },
            [&](const uint8_t* red, const uint8_t* green, const uint8_t* blue, int32_t x)
                __attribute__((always_inline)) {
                    storePlanePixels(red, green, blue, out + kTileStride * (x - x0));
                });
    }
}

// The kernels of the blur form (simd::WholeKernel::blur) whose factors
// down the window lines and across its columns are the same: the box blur
// (1 1 1) and the Gaussian (1 2 1), the blurs users type most, and the
// kernels that take one of them from a multiple of the pixel, as Sharpen
// does. A chunk of one channel at a time: first each column's sum down the
// three lines for columns first-1 .. first+columns into a row of 16-bit
// sums in column order, then each output column's sum across the sums of
// the columns before, at and after it, with the centre's term added, then
// divided and packed into the channel's plane. The blur takes no
// multiplies: for the box, 4 adds a block in each pass, where the taps take
// 10 unpacks, 10 pair products and 10 adds. The sums are exact integers in
// 16 bits, so adding them in this order gives every sum the taps give.
enum class Factor { kOnes, kBinomial };

// How the blur's sum B and the centre's term meet: B alone, the term plus
// B, the term less B.
enum class Form { kBlur, kCentrePlusBlur, kCentreLessBlur };

// a * f[0] + b * f[1] + c * f[2] for the factor f, in 16-bit words.
template <Factor F>
QOR_HOT __m256i factorSum(__m256i a, __m256i b, __m256i c) {
    const __m256i outer = _mm256_add_epi16(a, c);
    if constexpr (F == Factor::kOnes) return _mm256_add_epi16(outer, b);
    return _mm256_add_epi16(outer, _mm256_add_epi16(b, b));
}

// Sixteen bytes from p as 16-bit words.
QOR_HOT __m256i wordsOf(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Columns x .. x+31 of the sums down the window's lines into sums[0 .. 31].
template <Factor F>
QOR_HOT void storeDownSums(const uint8_t* const (&line)[3], int32_t x, int16_t* sums) {
    const auto downSum = [&](int32_t at) {
        return factorSum<F>(wordsOf(line[0] + at), wordsOf(line[1] + at), wordsOf(line[2] + at));
    };
    auto* row = reinterpret_cast<__m256i*>(sums);
    _mm256_storeu_si256(row, downSum(x));
    _mm256_storeu_si256(row + 1, downSum(x + 16));
}

// Sixteen output columns' sums from the down sums of the columns before,
// at and after them (sums[0 ..], sums[1 ..], sums[2 ..]) and their centre
// bytes. The blur's sum is at most 255 * 16, the centre's term at most
// 255 * 121 in magnitude (weights whose magnitudes add up to at most 128
// leave the centre at most 120 beside the 8 of a box), and their sum is
// within the plan's -32640..32640, so every step is exact in 16 bits.
template <Factor F, Form Shape>
QOR_HOT __m256i blurSums(const int16_t* sums, const uint8_t* centre, __m256i centreWeight) {
    const auto load = [&](int q) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + q)); };
    const __m256i blur = factorSum<F>(load(0), load(1), load(2));
    if constexpr (Shape == Form::kBlur) return blur;
    const __m256i term = _mm256_mullo_epi16(wordsOf(centre), centreWeight);
    if constexpr (Shape == Form::kCentrePlusBlur) return _mm256_add_epi16(term, blur);
    return _mm256_sub_epi16(term, blur);
}

template <int Divisor, Factor F, Form Shape>
void convolveBlurColumns(const simd::WholeKernel& kernel, const LineWindow& window, int32_t begin, int32_t end,
                         int32_t x0, uint8_t* out) {
    const WholeDivision division = wholeDivision(kernel);
    const __m256i centreWeight = _mm256_set1_epi16(kernel.centre);
    // The down sums of a chunk's columns and the one on either side.
    alignas(32) int16_t sums[kTilePixels + 2];
    channelChunksThenPixels<kWholeColumns>(
        begin, end,
        [&](int c, int32_t first, int32_t columns, uint8_t* plane) __attribute__((always_inline)) {
            const uint8_t* const line[3] = {window.rows[0][c], window.rows[1][c], window.rows[2][c]};
            forEachBlock(0, columns + 2, kWholeColumns, [&](int32_t i) __attribute__((always_inline)) {
                storeDownSums<F>(line, first - 1 + i, sums + i);
            });
            forEachBlock(0, columns, kWholeColumns, [&](int32_t i) __attribute__((always_inline)) {
                const auto quotients = [&](int32_t j) __attribute__((always_inline)) {
                    return divideWhole<Divisor>(blurSums<F, Shape>(sums + j, line[1] + first + j, centreWeight), division);
                };
                // packus interleaves the two by 128-bit halves; the permute
                // puts the columns back in order.
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(plane + i),
                                    _mm256_permute4x64_epi64(_mm256_packus_epi16(quotients(i), quotients(i + 16)), 0xd8));
            });
        },
        [&](const uint8_t* red, const uint8_t* green, const uint8_t* blue, int32_t x) __attribute__((always_inline)) {
            storePlanePixels(red, green, blue, out + kTileStride * (x - x0));
        });
}

// Output columns [begin, end) by the blur lanes, where the kernel has the
// blur form with the same factor down and across; false, with nothing
// written, otherwise.
bool blurColumns(const simd::WholeKernel& kernel, const LineWindow& window, int32_t begin, int32_t end,
                 int32_t x0, uint8_t* out) {
    if (!kernel.blur || kernel.down[1] != kernel.across[1]) return false;
    const Form shape = kernel.centre == 0 && kernel.sign > 0 ? Form::kBlur
                       : kernel.sign > 0                     ? Form::kCentrePlusBlur
                                                             : Form::kCentreLessBlur;
    withWholeDivisor(kernel, [&]<int Divisor>() {
        const auto columns = [&]<Factor F>() {
            switch (shape) {
                case Form::kBlur:
                    return convolveBlurColumns<Divisor, F, Form::kBlur>(kernel, window, begin, end, x0, out);
                case Form::kCentrePlusBlur:
                    return convolveBlurColumns<Divisor, F, Form::kCentrePlusBlur>(kernel, window, begin, end, x0, out);
                case Form::kCentreLessBlur:
                    return convolveBlurColumns<Divisor, F, Form::kCentreLessBlur>(kernel, window, begin, end, x0, out);
            }
        };
        if (kernel.down[1] == 1) return columns.template operator()<Factor::kOnes>();
        columns.template operator()<Factor::kBinomial>();
    });
    return true;
}

// What skeleton::convolveWholeLine reads from AVX2.
struct WholeLanes {
    static constexpr int32_t kWholeColumns = avx2::kWholeColumns;
    // The blocks add taps in pairs, so a kernel without taps still reads one
    // (at weight 0).
    static constexpr int kWholeMinTaps = 1;
    template <class Taps, int Divisor>
    static void wholeColumns(const simd::WholeKernel& kernel, const LineWindow& window, int32_t begin,
                             int32_t end, int32_t x0, uint8_t* out) {
        convolveWholeColumns<Taps, Divisor>(kernel, window, begin, end, x0, out);
    }
    static bool blurColumns(const simd::WholeKernel& kernel, const LineWindow& window, int32_t begin,
                            int32_t end, int32_t x0, uint8_t* out) {
        return avx2::blurColumns(kernel, window, begin, end, x0, out);
    }
};

}  // namespace

void convolveWholeLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    skeleton::convolveWholeLine<WholeLanes>(plan, window, x0, x1, out);
}

}  // namespace qor::filter::avx2
