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
#include "filter/whole_taps.h"

namespace qor::filter::avx2 {

namespace {

constexpr int32_t kChunkColumns = 64;
// Output columns per block of the double path, and its narrowest vector
// part (a chunk then has the columns for one step of convertRows).
constexpr int32_t kDoubleColumns = 8;
constexpr int32_t kDoubleMinColumns = 16;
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
// Pair T is taps 2T and 2T + 1 in window order; an odd last tap is paired
// with itself at weight 0 (whole_taps.h).
template <class Taps>
constexpr int kPairs = Taps::kTaps > 0 ? (Taps::kTaps + 1) / 2 : 1;

template <int Pairs>
void pairWeights(const simd::WholeKernel& kernel, __m256i (&weight)[Pairs]) {
    for (int t = 0; t < Pairs; ++t) {
        const int32_t a = 2 * t < kernel.tapCount ? kernel.taps[2 * t].weight : 0;
        const int32_t b = 2 * t + 1 < kernel.tapCount ? kernel.taps[2 * t + 1].weight : 0;
        weight[t] = _mm256_set1_epi16(static_cast<int16_t>((a & 0xff) | (b & 0xff) << 8));
    }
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
QOR_HOT __m256i wholeChannel(const Taps& taps, int c, const __m256i (&weight)[kPairs<Taps>], int32_t x) {
    __m256i low = _mm256_setzero_si256(), high = _mm256_setzero_si256();
    addPairs<0>(taps, c, weight, x, low, high);
    return _mm256_packus_epi16(divideWhole<Divisor>(low), divideWhole<Divisor>(high));
}

// Output columns [begin, end) of a whole kernel, in blocks of 32, with the
// taps read as Taps says; the tap count and the divisor are constants, so
// the tap loop unrolls.
template <class Taps, int Divisor>
void convolveWholeColumns(const simd::WholeKernel& kernel, const LineWindow& window, int32_t begin,
                          int32_t end, int32_t x0, uint8_t* out) {
    const Taps taps(kernel, window);
    __m256i weight[kPairs<Taps>];
    pairWeights(kernel, weight);
    const __m256i zero = _mm256_setzero_si256();
    forEachBlock(begin, end, kWholeColumns, [&](int32_t x) {
        const __m256i red = wholeChannel<Divisor>(taps, 0, weight, x);
        const __m256i green = wholeChannel<Divisor>(taps, 1, weight, x);
        const __m256i blue = wholeChannel<Divisor>(taps, 2, weight, x);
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

// Converted rows of one chunk: value[3P + c][i] is window line P, channel
// c, column first - 1 + i as a double. Conversion runs kConvertAhead columns
// ahead of the blocks that read it, a step per block, so the stores of the
// conversion overlap the arithmetic of the blocks and have left the store
// queue by the time a block loads them; it may run up to a step past the
// chunk, hence the room beyond kChunkColumns + 2.
constexpr int32_t kConvertStep = 8;
constexpr int32_t kConvertAhead = 3 * kConvertStep;
// Rows start on 32-byte boundaries, so the loads of window column 0 are
// aligned.
constexpr int32_t kRowStride = (kChunkColumns + 2 + kConvertStep + 3) / 4 * 4;

struct alignas(32) DoubleRows {
    double value[9][kRowStride];
};

QOR_HOT __m128i widenFour(const uint8_t* p) { return _mm_cvtepu8_epi32(loadFour(p)); }

// Eight values a step: sixteen bytes are read into both halves of a
// register, the top two bytes of each half replaced by the high bytes of
// 2^52, and each shuffle makes four 64-bit lanes 2^52 + v out of them (v in
// the low byte, the magic in the top two); subtracting 2^52 leaves v exactly.
QOR_HOT __m256i convertShuffle(int group) {
    // Lanes 0, 1 in the low half, 2, 3 in the high half, which holds the
    // same sixteen bytes: lane L of group g takes byte 4g + L.
    const auto lane = [&](int l) {
        const int64_t v = (4 * group + l) | int64_t(0x8080808080) << 8 | int64_t(0x0f0e) << 48;
        return static_cast<long long>(v);
    };
    return _mm256_setr_epi64x(lane(0), lane(1), lane(2), lane(3));
}

// Converts values i .. i + kConvertStep - 1 (columns from + i ...) of the
// rows of the window lines whose bit is set in `lines`; the others are left
// as they are (no tap reads them). from + i must lie inside the line; no
// byte at or past the line's width is read: a step whose sixteen bytes
// would pass the end takes them from a copy (zeros past the end).
QOR_HOT void convertRows(const LineWindow& window, int32_t from, int32_t i, uint32_t lines, DoubleRows& rows) {
    const __m256i magicBytes = _mm256_set1_epi16(0x4330);
    const __m256d magic = _mm256_set1_pd(0x1p52);
    const int32_t available = window.width - from - i;
#pragma GCC unroll 9
    for (int k = 0; k < 9; ++k) {
        if (!(lines >> (k / 3) & 1)) continue;
        const uint8_t* source = window.rows[k / 3][k % 3] + from + i;
        __m128i bytes;
        if (available >= 16) [[likely]] {
            bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
        } else {
            uint8_t copy[16] = {};
            std::memcpy(copy, source, static_cast<size_t>(available));
            bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(copy));
        }
        const __m256i both = _mm256_blend_epi16(_mm256_broadcastsi128_si256(bytes), magicBytes, 0x80);
#pragma GCC unroll 2
        for (int g = 0; g < kConvertStep / 4; ++g)
            _mm256_storeu_pd(rows.value[k] + i + 4 * g,
                             _mm256_sub_pd(_mm256_castsi256_pd(_mm256_shuffle_epi8(both, convertShuffle(g))), magic));
    }
}

// The tile bytes of kDoubleColumns output columns whose windows start at row
// index i, stored at out: each lane does the scalar sequence of the taps
// that matter, the first product then the others added in window order
// (simd_plan.h says why the zero weights may go), then the quotient. The
// sums of all channels and columns advance together, so the additions of
// independent sums overlap instead of waiting on one another.
//
// With Reciprocal the quotient is the product by 1 / divisor, read through
// kFractionMagic where no lane's fraction word is zero; otherwise the block
// is divided after all (the proof is at simd::planDoubleKernel).
constexpr int kDoubleRegisters = 3 * kDoubleColumns / 4;

// Byte 2 of each 64-bit lane of a channel's magic sums (its n) to byte
// `channel` of pixel dwords 0, 1 (first four columns, group 0) or 2, 3 (the
// next four) of each half; every other byte zero.
QOR_HOT __m256i pixelShuffle(int channel, int group) {
    const auto eightBytes = [&](int first) {
        uint64_t word = 0;
        for (int b = first; b < first + 8; ++b) {
            const int pixel = b / 4;  // dword in the half
            const bool mine = b % 4 == channel && pixel / 2 == group;
            word |= uint64_t(mine ? 2 + 8 * (pixel % 2) : 0x80) << 8 * (b - first);
        }
        return static_cast<long long>(word);
    };
    return _mm256_setr_epi64x(eightBytes(0), eightBytes(8), eightBytes(0), eightBytes(8));
}

template <int Taps, bool Reciprocal>
QOR_HOT void blockBytes(const DoubleRows& rows, int32_t i, const simd::DoubleKernel& kernel,
                        const int32_t (&tapOffsets)[9], uint8_t* out) {
    const double* base = &rows.value[0][0] + i;
    __m256d sum[kDoubleRegisters];
#pragma GCC unroll 6
    for (int r = 0; r < kDoubleRegisters; ++r) sum[r] = _mm256_setzero_pd();
#pragma GCC unroll 9
    for (int t = 0; t < Taps; ++t) {
        const __m256d weight = _mm256_set1_pd(kernel.taps[t].weight);
        const int32_t offset = tapOffset<Taps>(t, kRowStride, tapOffsets);
#pragma GCC unroll 6
        for (int r = 0; r < kDoubleRegisters; ++r) {  // r = 3 * (column group) + channel
            const __m256d product =
                _mm256_mul_pd(_mm256_loadu_pd(base + offset + kRowStride * (r % 3) + 4 * (r / 3)), weight);
            sum[r] = t == 0 ? product : _mm256_add_pd(sum[r], product);
            // Keeps the compiler from ordering the independent sums one
            // whole chain after another (it does so where registers are
            // few), which would leave the processor waiting on one addition
            // at a time.
            asm volatile("" : "+x"(sum[r]));
        }
    }
    if constexpr (Reciprocal) {
        const __m256d reciprocal = _mm256_set1_pd(kernel.reciprocal);
        const __m256d high = _mm256_set1_pd(simd::kQuotientHigh);
        const __m256d low = _mm256_set1_pd(simd::kQuotientLow);
        const __m256d magic = _mm256_set1_pd(simd::kFractionMagic);
        __m256i u[kDoubleRegisters];
#pragma GCC unroll 6
        for (int r = 0; r < kDoubleRegisters; ++r) {
            const __m256d q = _mm256_mul_pd(sum[r], reciprocal);
            const __m256d c = _mm256_max_pd(_mm256_min_pd(high, q), low);
            u[r] = _mm256_castpd_si256(_mm256_add_pd(c, magic));
        }
        __m256i least = u[0];
#pragma GCC unroll 6
        for (int r = 1; r < kDoubleRegisters; ++r) least = _mm256_min_epu16(least, u[r]);
        const __m256i zeroWords = _mm256_cmpeq_epi16(least, _mm256_setzero_si256());
        if (_mm256_testz_si256(zeroWords, zeroWords)) {
            // Pixels 0, 1, 4, 5 | 2, 3, 6, 7, then into order.
            __m256i pixels = _mm256_setzero_si256();
#pragma GCC unroll 6
            for (int r = 0; r < kDoubleRegisters; ++r)
                pixels = _mm256_or_si256(pixels, _mm256_shuffle_epi8(u[r], pixelShuffle(r % 3, r / 3)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute4x64_epi64(pixels, 0xd8));
            return;
        }
    }
    const __m256d top = _mm256_set1_pd(255.0);
    const __m256d divisor = _mm256_set1_pd(kernel.divisor);
    __m128i bytes[kDoubleRegisters];
#pragma GCC unroll 6
    for (int r = 0; r < kDoubleRegisters; ++r)
        bytes[r] = _mm256_cvttpd_epi32(_mm256_min_pd(top, _mm256_div_pd(sum[r], divisor)));
    for (int group = 0; group < kDoubleColumns / 4; ++group)
        storeFourPixels(bytes[3 * group], bytes[3 * group + 1], bytes[3 * group + 2], out + kTileStride * 4 * group);
}

// Output columns [begin, end) of a kernel with Taps taps, at least
// kDoubleMinColumns of them, in chunks converted to doubles once.
template <int Taps, bool Reciprocal>
void convolveDoubleColumns(const simd::DoubleKernel& kernel, const LineWindow& window, int32_t begin,
                           int32_t end, int32_t x0, uint8_t* out) {
    int32_t offsets[9] = {};
    for (int t = 0; t < Taps; ++t) offsets[t] = kRowStride * 3 * kernel.taps[t].line + kernel.taps[t].column;
    DoubleRows rows;
    forEachChunk(begin, end, kChunkColumns, [&](int32_t first, int32_t columns) {
        const int32_t from = first - 1, count = columns + 2;
        int32_t converted = 0;
        const auto convertStep = [&] {
            if (converted >= count) return;
            convertRows(window, from, converted, kernel.lines, rows);
            converted += kConvertStep;
        };
        while (converted < kConvertAhead && converted < count) convertStep();
        // Block i reads values i .. i + kDoubleColumns + 1, converted at least
        // two blocks before it.
        forEachBlock(0, columns, kDoubleColumns, [&](int32_t i) {
            convertStep();
            blockBytes<Taps, Reciprocal>(rows, i, kernel, offsets, out + kTileStride * (first + i - x0));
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

// Output columns [first, first + count) of the median selection by the
// luminance doubles, count >= 4; reads columns first-1 .. first+count.
void medianByDoubles(const LineWindow& window, int32_t first, int32_t count, int32_t x0, uint8_t* out) {
    // The low 32 bits of each 64-bit lane are the pixel's R, G, B, 0.
    const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    MiddleRow middles;
    columnMiddles(window, first - 1, count + 2, middles);
    forEachBlock(0, count, 4, [&](int32_t i) {
        const Slots chosen =
            middleOfMiddles(middleAt(middles, i), middleAt(middles, i + 1), middleAt(middles, i + 2));
        const __m256i colours = _mm256_permutevar8x32_epi32(_mm256_castpd_si256(chosen.colour), lowHalves);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kTileStride * (first + i - x0)),
                         _mm256_castsi256_si128(colours));
    });
}

// ---------------------------------------------------------------- median keys

// The selection on 16-bit keys, sixteen columns a register (the argument is
// in simd_plan.h): the network runs on the keys alone, and each middle takes
// the colour g << 8 | r of a slot that holds its key.
//
// Column middles are made 32 columns a block into a row of the whole chunk,
// then read back at offsets 0, 1 and 2 by the selection. The row is a chunk
// of the tile wide, so the blocks moved back at its end repeat few columns.
constexpr int32_t kKeyChunkColumns = 1024;
constexpr int32_t kMiddleColumns = 32;
constexpr int32_t kKeyColumns = 16;
// The narrowest vector part: a block of middles spans two more columns.
constexpr int32_t kKeyMinColumns = kMiddleColumns - 2;

struct KeySlots {
    __m256i key;
    __m256i greenRed;
};

// ifSet in the lanes where mask is all ones, ifClear where it is zero.
QOR_HOT __m256i select(__m256i mask, __m256i ifClear, __m256i ifSet) {
    return _mm256_blendv_epi8(ifClear, ifSet, mask);
}

// The middle of three slots: the median of their keys and the colour of the
// last slot that holds it; `differs` is all ones in a lane where two slots of
// that key hold different colours, so the colour is not known to be the one
// the doubles would choose.
struct Middle {
    __m256i key;
    __m256i greenRed;
    __m256i differs;
};

QOR_HOT Middle middleOfThree(const KeySlots& s0, const KeySlots& s1, const KeySlots& s2) {
    const __m256i low = _mm256_min_epi16(s0.key, s1.key);
    const __m256i key =
        _mm256_max_epi16(low, _mm256_min_epi16(_mm256_max_epi16(s0.key, s1.key), s2.key));
    const __m256i at0 = _mm256_cmpeq_epi16(s0.key, key);
    const __m256i at1 = _mm256_cmpeq_epi16(s1.key, key);
    const __m256i at2 = _mm256_cmpeq_epi16(s2.key, key);
    const __m256i greenRed = select(at2, select(at1, s0.greenRed, s1.greenRed), s2.greenRed);
    // Slot 2 holds the chosen colour wherever it holds the key.
    const __m256i differs =
        _mm256_or_si256(_mm256_andnot_si256(_mm256_cmpeq_epi16(s0.greenRed, greenRed), at0),
                        _mm256_andnot_si256(_mm256_cmpeq_epi16(s1.greenRed, greenRed), at1));
    return {key, greenRed, differs};
}

// The slots of window line p for 32 columns from `column`, in two registers
// (the unpacks work within 128-bit halves): half 0 holds columns 0-7 | 16-23,
// half 1 columns 8-15 | 24-31.
template <int Half>
QOR_HOT KeySlots keySlots(const LineWindow& window, int p, int32_t column) {
    const auto load = [&](int c) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window.rows[p][c] + column));
    };
    const __m256i red = load(0), green = load(1), blue = load(2), zero = _mm256_setzero_si256();
    const __m256i greenRed = Half ? _mm256_unpackhi_epi8(red, green) : _mm256_unpacklo_epi8(red, green);
    const __m256i blueHigh = Half ? _mm256_unpackhi_epi8(zero, blue) : _mm256_unpacklo_epi8(zero, blue);
    // maddubs multiplies unsigned bytes by signed ones and adds each pair:
    // 30 r + 59 g from the bytes R, G and 0 * 0 + 11 b from the bytes 0, B.
    const __m256i redGreenWeights =
        _mm256_set1_epi16(static_cast<int16_t>(simd::kRedKeyWeight | simd::kGreenKeyWeight << 8));
    const __m256i blueWeight = _mm256_set1_epi16(static_cast<int16_t>(simd::kBlueKeyWeight << 8));
    const __m256i key = _mm256_add_epi16(_mm256_maddubs_epi16(greenRed, redGreenWeights),
                                         _mm256_maddubs_epi16(blueHigh, blueWeight));
    return {key, greenRed};
}

// The column middles by key, key -1 where the column's colour is not
// certain (so every selection that reads it sees a negative key and is
// redone with the doubles); column i of the row is window column from + i.
struct KeyRow {
    int16_t key[kKeyChunkColumns + 2];
    int16_t greenRed[kKeyChunkColumns + 2];
};

// Half 0 of a block holds columns 0-7 and 16-23, half 1 columns 8-15 and
// 24-31: each 128-bit half is stored where its columns go, as soon as it is
// made, so the two halves are never live at once.
template <int Half>
QOR_HOT void storeColumnMiddles(const LineWindow& window, int32_t column, int16_t* key, int16_t* greenRed) {
    const Middle m = middleOfThree(keySlots<Half>(window, 0, column), keySlots<Half>(window, 1, column),
                                   keySlots<Half>(window, 2, column));
    const auto store = [](int16_t* target, __m256i halves) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 8 * Half), _mm256_castsi256_si128(halves));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 16 + 8 * Half), _mm256_extracti128_si256(halves, 1));
    };
    store(key, _mm256_or_si256(m.key, m.differs));
    store(greenRed, m.greenRed);
}

QOR_HOT void storeColumnMiddles(const LineWindow& window, int32_t from, int32_t i, KeyRow& row) {
    storeColumnMiddles<0>(window, from + i, row.key + i, row.greenRed + i);
    storeColumnMiddles<1>(window, from + i, row.key + i, row.greenRed + i);
}

QOR_HOT KeySlots loadAt(const KeyRow& row, int32_t i) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.key + i)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.greenRed + i))};
}

// Sixteen chosen pixels into 64 tile bytes R, G, B, 0: g << 8 | r is already
// the bytes R, G; blue comes back from the key.
QOR_HOT void storeChosen(__m256i key, __m256i greenRed, uint8_t* out) {
    const __m256i minusRedGreen =
        _mm256_set1_epi16(static_cast<int16_t>((-simd::kRedKeyWeight & 0xff) | (-simd::kGreenKeyWeight & 0xff) << 8));
    const __m256i elevenBlue = _mm256_add_epi16(key, _mm256_maddubs_epi16(greenRed, minusRedGreen));
    const __m256i blue =
        _mm256_mulhi_epu16(elevenBlue, _mm256_set1_epi16(static_cast<int16_t>(simd::kEleventhMultiplier)));
    const __m256i low = _mm256_unpacklo_epi16(greenRed, blue);   // pixels 0-3 | 8-11
    const __m256i high = _mm256_unpackhi_epi16(greenRed, blue);  // 4-7 | 12-15
    auto* words = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(words + 0, _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(words + 1, _mm256_permute2x128_si256(low, high, 0x31));
}

// Output columns [first, first + columns) by keys, columns >= kKeyMinColumns;
// reads window columns first-1 .. first+columns.
QOR_HOT void medianByKeys(const LineWindow& window, int32_t first, int32_t columns, int32_t x0, uint8_t* out) {
    KeyRow middles;
    const int32_t from = first - 1;
    forEachBlock(0, columns + 2, kMiddleColumns, [&](int32_t i) { storeColumnMiddles(window, from, i, middles); });
    const __m256i signs = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    forEachBlock(0, columns, kKeyColumns, [&](int32_t i) {
        const KeySlots m0 = loadAt(middles, i), m1 = loadAt(middles, i + 1), m2 = loadAt(middles, i + 2);
        const Middle chosen = middleOfThree(m0, m1, m2);
        const __m256i uncertain = _mm256_min_epi16(_mm256_min_epi16(m0.key, m1.key), m2.key);
        if (_mm256_testz_si256(_mm256_or_si256(chosen.differs, uncertain), signs))
            storeChosen(chosen.key, chosen.greenRed, out + kTileStride * (first + i - x0));
        else
            medianByDoubles(window, first + i, kKeyColumns, x0, out);
    });
}

}  // namespace

// ---------------------------------------------------------------- line filters

void convolveWholeLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    const simd::WholeKernel& kernel = plan.whole;
    filterWithVectors(plan, window, x0, x1, kWholeColumns, out, [&](int32_t begin, int32_t end) {
        withWholeTaps<1>(kernel, [&]<int Divisor, class Taps>() {
            convolveWholeColumns<Taps, Divisor>(kernel, window, begin, end, x0, out);
        });
    });
}

void convolveLine(const LinePlan& plan, const LineWindow& window, int32_t x0, int32_t x1, uint8_t* out) {
    const simd::DoubleKernel& kernel = plan.doubles;
    filterWithVectors(plan, window, x0, x1, kDoubleMinColumns, out, [&](int32_t begin, int32_t end) {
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

}  // namespace qor::filter::avx2
